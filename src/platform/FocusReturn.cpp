#include "FocusReturn.h"

#include "TForm.h"
#include "TFormHost.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

namespace {
QPointer<FocusReturn> s_current;
} // namespace

void FocusReturn::to(QWidget *window, QWidget *focus) {
    // The latest wish stands alone.
    delete s_current;
    if (window)
        s_current = new FocusReturn(window, focus);
}

QWidget *FocusReturn::pendingWindow() {
    return s_current ? s_current->m_window.data() : nullptr;
}

QWidget *FocusReturn::pendingFocus() {
    return s_current ? s_current->m_focus.data() : nullptr;
}

FocusReturn::FocusReturn(QWidget *window, QWidget *focus)
    : QObject(qApp), m_window(window), m_focus(focus), m_from(QGuiApplication::focusWindow()) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FocusReturn::focusWindowChanged);
    // The window manager's hand-off comes at once; a later change of window is the user's.
    QTimer::singleShot(1500, this, &QObject::deleteLater);
    request();
}

void FocusReturn::request() {
    if (!m_window || !m_window->isVisible()) {
        deleteLater();
        return;
    }
    m_window->raise();
    m_window->activateWindow();
    x11::activate(m_window->windowHandle());
    if (m_focus)
        m_focus->setFocus(Qt::ActiveWindowFocusReason);
}

void FocusReturn::focusWindowChanged(QWindow *now) {
    if (!m_window) {
        deleteLater();
        return;
    }
    if (now && now == m_window->windowHandle()) {
        if (m_focus)
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
        deleteLater();
        return;
    }
    // Window managers hand the focus to the viewer, the owner of the program's other windows,
    // when one of these closes, and may let a click's window keep it over the viewer's own
    // activation: ask again then. Any other change is the user's choice, also one to another
    // window of the program before the window manager has carried out this request.
    TFormHost *host = TFormHost::instance();
    QWidget *main = host ? host->MainForm() : nullptr;
    const bool toOwner = main && now == main->windowHandle();
    const bool backToClicked = main && m_window == main && m_from && now == m_from;
    if (now && (toOwner || backToClicked) && m_triesLeft-- > 0)
        request();
}
