#include "Options.h"

#include "Main.h"
#include "TApplication.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5() {
    Form5 = this;
    setupUi(this);
    // The first showing gives the focus to the offline box; the group, though first in tab
    // order, is only reached by Tab.
    CheckBox1->setFocus(Qt::OtherFocusReason);
}

void TForm5::RadioGroup1Click() {
    // Each step does nothing when the viewer is there already.
    switch (RadioGroup1->ItemIndex()) {
    case 0: // normal
        Form1->setBorderStyle(TForm::bsSizeable);
        Form1->setWindowStateRecorded(Qt::WindowNoState);
        break;
    case 1: // the whole program to its taskbar entry
        TApplication::instance()->Minimize();
        break;
    case 2: // maximized, the frame as it is
        Form1->setWindowStateRecorded(Qt::WindowMaximized);
        break;
    case 3: // full screen: no frame, maximized
        Form1->setBorderStyle(TForm::bsNone, Qt::WindowMaximized);
        Form1->setWindowStateRecorded(Qt::WindowMaximized);
        break;
    default:
        break;
    }
}

void TForm5::CheckBox1Click() {
    Form1->WebBrowser1->setOffline(CheckBox1->isChecked());
}
