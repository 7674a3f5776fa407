#include "ListNameDlg.h"

#include <QFocusEvent>
#include <QKeyEvent>

TForm6 *Form6 = nullptr;

TForm6::TForm6() {
    Form6 = this;
    setupUi(this);
    Edit1->installEventFilter(this);
}

void TForm6::Edit1Change() {
    // An empty name is never accepted.
    BitBtn1->setEnabled(!Edit1->text().isEmpty());
}

void TForm6::FormShow() {
    // The name field gets the focus back with its whole text selected, so typing replaces it; a
    // line edit keeps a selection made before it has the focus.
    if (!focusWidget() || focusWidget() == Edit1)
        Edit1->selectAll();
}

void TForm6::keyPressEvent(QKeyEvent *event) {
    // Keys the focused control left alone: Enter for the default button, Esc for the cancel
    // button. A focused button takes Enter and Space itself. click() ignores a disabled button.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            BitBtn1->click();
            return;
        case Qt::Key_Escape:
            BitBtn2->click();
            return;
        default:
            break;
        }
    }
    TForm::keyPressEvent(event);
}

bool TForm6::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit1 && event->type() == QEvent::FocusIn) {
        // Entering the field by the keyboard or from code selects its whole text; a mouse click
        // places the caret, and coming back from another window keeps what was selected.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            Edit1->selectAll();
    }
    return TForm::eventFilter(watched, event);
}
