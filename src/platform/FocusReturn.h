#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

// Makes `window` the active window with `focus` (or the control that last had it) focused, and
// asks again when the window manager hands the focus to another window of the program instead,
// as some do with the owner of a window that just closed, or with a clicked window that keeps it.
// It ends itself once done.
class FocusReturn : public QObject {
public:
    static void to(QWidget *window, QWidget *focus = nullptr);
    // Where the focus is on its way back to, while it is: the window and its control.
    static QWidget *pendingWindow();
    static QWidget *pendingFocus();

private:
    FocusReturn(QWidget *window, QWidget *focus);
    void request();
    void focusWindowChanged(QWindow *now);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    QPointer<QWindow> m_from; // the focus window when the request was made
    int m_triesLeft = 3;
};
