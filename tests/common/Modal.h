#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `inModal` on the modal window of kind W (error box, dialog, form) that the program opens
// next, looking for it without blocking, so the program can go on opening it meanwhile; `seen`
// tells whether it came within `timeoutMs`. A failed check in `inModal` returns early, so a
// window still open afterwards is closed: it never stays blocking the test.
template <class T> struct NotDeduced { using type = T; };
template <class W = QWidget>
void whenModalOpens(const std::function<void(typename NotDeduced<W>::type *)> &inModal,
                    bool *seen = nullptr, int timeoutMs = 10000) {
    auto *poll = new QTimer;
    auto *waited = new QElapsedTimer;
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        W *modal = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!modal && waited->elapsed() < timeoutMs)
            return;
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!modal)
            return;
        if (seen)
            *seen = true;
        inModal(modal);
        if (modal->isVisible())
            modal->close();
    });
    poll->start(20);
}

// Accepts the error box shown within the next few seconds; its text goes to `text`.
void acceptErrorBox(QString *text);

// Closes every modal window that comes up while it lives and keeps what they were: an error
// box's text, or another window's class name.
class ModalWatch : public QObject {
public:
    ModalWatch();
    QStringList texts;

private:
    QTimer m_timer;
};
