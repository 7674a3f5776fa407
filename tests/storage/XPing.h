// The X server as the test sees it: the program's windows as the window manager lists them, and
// whether the program's event loop still answers the window manager's own ping (_NET_WM_PING),
// which the program answers from the thread that handles its windows' events.
#pragma once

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

private:
    _XDisplay *m_display = nullptr;
    unsigned long m_protocols = 0, m_ping = 0, m_clients = 0, m_pid = 0, m_name = 0, m_utf8 = 0;
    unsigned long m_serial = 1;
};
