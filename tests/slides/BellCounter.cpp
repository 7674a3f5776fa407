/*
 * Asks Xkb for bell notifications at construction and counts the queued ones on each take, which
 * also empties the queue. Without a connection take must not be called, so check isValid first.
 */
#include "BellCounter.h"

#include <QTest>

#include <X11/XKBlib.h>

BellCounter::BellCounter() {
    int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    m_display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, nullptr);
    if (!m_display)
        return;
    m_event = event;
    XkbSelectEvents(m_display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(m_display, False);
}

BellCounter::~BellCounter() {
    if (m_display)
        XCloseDisplay(m_display);
}

int BellCounter::take(int msec) {
    if (msec > 0)
        QTest::qWait(msec);
    XSync(m_display, False);
    int bells = 0;
    while (XPending(m_display)) {
        XEvent e;
        XNextEvent(m_display, &e);
        // Xkb sends its events under one type code; the subtype tells bells apart.
        if (e.type == m_event && reinterpret_cast<XkbAnyEvent *>(&e)->xkb_type == XkbBellNotify)
            ++bells;
    }
    return bells;
}
