// The X server as the test sees it: the program's windows as the window manager lists them, and
// whether the program's event loop still answers the window manager's own ping (_NET_WM_PING),
// which the program answers from the thread that handles its windows' events.
#pragma once

#include "Outside.h"

#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QString>

struct _XDisplay;

class XPing {
public:
    XPing();
    ~XPing();
    XPing(const XPing &) = delete;
    XPing &operator=(const XPing &) = delete;

    struct Window {
        QString id; // decimal, as xdotool takes it
        QString name;
        QRect rect; // on the screen
    };

    bool valid() const { return m_display != nullptr; }
    // The viewable windows of process `pid` that the window manager manages, bottom first.
    QList<Window> windows(qint64 pid);
    // Pings `window` and waits up to `ms` for its answer, or for a late answer to any ping sent
    // after the one numbered `since`; false if none came.
    bool answers(const QString &window, int ms, unsigned long since = 0);
    // The number of the last ping sent.
    unsigned long lastPing() const { return m_serial; }
    // Whether the pointer is on a window of process `pid` (in a client area or on a popup of its
    // own), not on the desktop or a window manager's frame, where clicks open its menus.
    bool pointerOn(qint64 pid);
    // Menus on screen that are not the program's: the window manager's. A click aimed at a
    // window that went meanwhile (the program ending) lands on the desktop and opens one, which
    // then takes every key and click.
    QStringList foreignMenus(qint64 pid);
    // Whether another client holds the keyboard, as a window manager's open menu does: keys go
    // to it then, not to the window with the focus.
    bool keyboardTaken();
    // The keys and pointer buttons held down now, for failure messages.
    QString held();
    // Whether the window manager still lists a window of process `pid`, or one that no longer
    // exists: it has not yet handled the end of those windows, nor what it was asked before.
    bool listsWindowsOf(qint64 pid);
    // Whether the window manager still names its check window.
    bool windowManagerRuns();
    // Watches `window` for key presses from now on.
    void watchKeys(const QString &window);
    // Whether a key press reached `window` since watchKeys; watches it no more.
    bool keyReached(const QString &window);

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_protocols = 0, m_ping = 0, m_clients = 0, m_pid = 0, m_name = 0, m_utf8 = 0,
                  m_check = 0, m_type = 0, m_popupMenu = 0;
    unsigned long m_serial = 1;
};

// Gives `keys` to `window` once the X server has the keyboard focus there. The program may still
// be answering an activation of its own (its start-up ends by activating the viewer), which can
// take the focus away just before the keys: those that reached another window are given again.
inline bool keyTo(XPing &x, const QString &window, const QString &keys) {
    QElapsedTimer t;
    t.start();
    do {
        if (!outside::focus(window))
            return false;
        x.watchKeys(window);
        outside::xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
        if (x.keyReached(window))
            return true;
    } while (t.elapsed() < 30000);
    return false;
}
