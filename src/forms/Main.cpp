#include "Main.h"

#include "Index.h"

#include <QKeyEvent>

TForm1 *Form1 = nullptr;

TForm1::TForm1() {
    Form1 = this;
    setupUi(this);
}

void TForm1::FormKeyPress(QObject *, char &) {
    Form2->Button2Click();
}

void TForm1::keyPressEvent(QKeyEvent *event) {
    // Only a character key delivered to the window itself counts; keys meant for the browser
    // never do, even when it passes them on unhandled.
    const bool toWindowItself = QApplication::focusWidget() == this || !QApplication::focusWidget();
    // Keys without a character (arrows, function keys) and Tab, which moves the focus, do not.
    const bool character =
        !event->text().isEmpty() && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab;
    if (toWindowItself && character && !(event->modifiers() & Qt::AltModifier)) {
        QByteArray text = event->text().toLocal8Bit();
        char key = text.isEmpty() ? '\0' : text.front();
        FormKeyPress(this, key);
        return;
    }
    TForm::keyPressEvent(event);
}
