#include "ShowSlide.h"

#include "HandlerGuard.h"
#include "Index.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3() {
    Form3 = this;
    // Exists before the form data are read: the field's Change handler sets its interval.
    Timer1 = new TTimer(this);
    Timer1->setEnabled(false);
    Timer1->setInterval(1000);
    connect(Timer1, &TTimer::Timer, this, &TForm3::Timer1Timer);
    setupUi(this);
    // The field takes the focus at the window's first activation with its whole text selected;
    // a line edit keeps a selection made before it has the focus.
    SpinEdit1->selectAll();
}

void TForm3::SpinEdit1Change() try {
    // Taken as the field reads it, not brought into range; a negative value becomes the unsigned
    // number of the same bits.
    Timer1->setInterval(quint32(SpinEdit1->Value()));
} catch (...) {
    showHandlerError();
}

void TForm3::Timer1Timer() try {
    TListBox *list = Form2->ListBox1;
    const int s = list->ItemIndex();
    // Nothing selected, or the last entry: the show idles, it does not wrap around.
    if (s < 0 || s >= list->Count() - 1)
        return;
    list->select(s + 1);
    Form2->ListBox1Click();
} catch (...) {
    showHandlerError();
}

void TForm3::Button1Click() try {
    Timer1->setEnabled(!Timer1->Enabled());
    // Not reached when the system refused the timer, so a failed start keeps "Начать показ".
    Button1->setText(Timer1->Enabled() ? QStringLiteral("Закончить показ")
                                       : QStringLiteral("Начать показ"));
} catch (...) {
    showHandlerError();
}
