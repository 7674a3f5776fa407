#include "Address.h"

#include "HandlerGuard.h"
#include "Main.h"

#include <QKeyEvent>

TForm4 *Form4 = nullptr;

TForm4::TForm4() {
    Form4 = this;
    setupUi(this);
    Edit1->installEventFilter(this);
}

void TForm4::Edit1KeyPress(QObject *, char &Key) try {
    if (Key != '\r')
        return;
    // The text goes as typed: blanks, an empty text or a missing file are the browser's business.
    Form1->WebBrowser1->Navigate(Edit1->text());
} catch (...) {
    showHandlerError();
}

bool TForm4::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const QByteArray text = static_cast<QKeyEvent *>(event)->text().toLocal8Bit();
        if (!text.isEmpty()) {
            char key = text.front();
            Edit1KeyPress(Edit1, key);
        }
        // The field then handles the key as usual, whatever the handler did.
    }
    return TForm::eventFilter(watched, event);
}
