/*
 * Handles modal windows from timer ticks, which keep firing in the nested event loop such a window
 * runs.
 */
#include "Modal.h"

#include <QPushButton>

void acceptErrorBox(QString *text) {
    whenModalOpens<QMessageBox>(
        [=](QMessageBox *box) {
            *text = box->text();
            box->accept();
        },
        nullptr, 5000);
}

ModalWatch::ModalWatch() {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            // Clicking Ok ends the box as a user would; a box without that button is rejected
            // instead.
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        } else {
            texts << modal->metaObject()->className();
            modal->close();
        }
    });
    m_timer.start(50);
}
