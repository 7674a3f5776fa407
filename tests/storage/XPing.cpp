/*
 * Talks to the X server over one connection of its own, opened in the constructor and used by the
 * queries below. Window ownership is decided by comparing a window's _NET_WM_PID with the given
 * pid, read through the property() helper. Pings and key watching share this connection's event
 * queue: answers() takes events off it in order and drops those that are not its reply, so it must
 * not run between watchKeys() and keyReached(). Except for the destructor, callers check valid()
 * first, since the display pointer is used unchecked.
 */
#include "XPing.h"

#include <QElapsedTimer>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>

namespace {
// A window may be gone by the time it is pinged; that is no reason to end the test.
int ignoreErrors(Display *, XErrorEvent *) {
    // Xlib ignores this value. The failed request still shows in its own call, such as a zero from
    // XGetWindowAttributes, which is what the callers test.
    return 0;
}
} // namespace

XPing::XPing() {
    // The handler is global to the process, not tied to this connection. Xlib's default one would
    // exit the test on the first BadWindow.
    XSetErrorHandler(ignoreErrors);
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return;
    // False makes the server create an atom it does not know yet, so a name nobody has used still
    // gets a usable number.
    m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
    m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
    m_clients = XInternAtom(m_display, "_NET_CLIENT_LIST_STACKING", False);
    m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
    m_name = XInternAtom(m_display, "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    m_check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    m_type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
    m_popupMenu = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
    // The answer goes to the root window, as to the window manager.
    XSelectInput(m_display, DefaultRootWindow(m_display),
                 StructureNotifyMask | SubstructureNotifyMask);
    XSync(m_display, False);
}

XPing::~XPing() {
    if (m_display)
        XCloseDisplay(m_display);
}

namespace {
// A window property as bytes, or nothing.
QByteArray property(Display *display, ::Window window, Atom name, Atom type,
                    int *format = nullptr) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length limit counts 32-bit units, so up to 256 KiB are read. A missing property leaves
    // the data null and one of another type gives a count of zero; the caller gets an empty array
    // for both.
    if (XGetWindowProperty(display, window, name, 0, 1 << 16, False, type, &actualType,
                           &actualFormat, &count, &after, &data) != Success ||
        !data)
        return {};
    // Xlib hands out format 32 items as longs, whatever the size of a long: with 8-byte longs
    // three window ids make 24 bytes, not 12. The callers therefore step through the bytes as
    // longs.
    const int unit = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(count) * unit);
    XFree(data);
    if (format)
        *format = actualFormat;
    return bytes;
}
} // namespace

QList<XPing::Window> XPing::windows(qint64 pid) {
    QList<Window> out;
    const ::Window root = DefaultRootWindow(m_display);
    const QByteArray list = property(m_display, root, m_clients, XA_WINDOW);
    const auto *ids = reinterpret_cast<const long *>(list.constData());
    for (qsizetype i = 0; i < list.size() / qsizetype(sizeof(long)); ++i) {
        const ::Window w = ::Window(ids[i]);
        const QByteArray owner = property(m_display, w, m_pid, XA_CARDINAL);
        // The size is tested first, as a window without a pid gives an empty array with no long to
        // read.
        if (owner.size() < qsizetype(sizeof(long)) ||
            *reinterpret_cast<const long *>(owner.constData()) != long(pid))
            continue;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, w, &attributes) || attributes.map_state != IsViewable)
            continue;
        int x = 0, y = 0;
        ::Window child = 0;
        // The attributes give a position relative to the parent, which may be the window manager's
        // frame; translating the window's own origin gives its place on the screen.
        XTranslateCoordinates(m_display, w, root, 0, 0, &x, &y, &child);
        out.append({QString::number(w), QString::fromUtf8(property(m_display, w, m_name, m_utf8)),
                    QRect(x, y, attributes.width, attributes.height)});
    }
    return out;
}

bool XPing::listsWindowsOf(qint64 pid) {
    const QByteArray list = property(m_display, DefaultRootWindow(m_display), m_clients, XA_WINDOW);
    const auto *ids = reinterpret_cast<const long *>(list.constData());
    for (qsizetype i = 0; i < list.size() / qsizetype(sizeof(long)); ++i) {
        const ::Window w = ::Window(ids[i]);
        XWindowAttributes attributes{};
        // A listed window that is gone counts whoever owned it, since its pid can no longer be
        // read.
        if (!XGetWindowAttributes(m_display, w, &attributes))
            return true;
        const QByteArray owner = property(m_display, w, m_pid, XA_CARDINAL);
        if (owner.size() >= qsizetype(sizeof(long)) &&
            *reinterpret_cast<const long *>(owner.constData()) == long(pid))
            return true;
    }
    return false;
}

bool XPing::answers(const QString &window, int ms, unsigned long since) {
    const ::Window target = window.toULong();
    const unsigned long stamp = ++m_serial;
    // Without a usable earlier number only this ping's own answer counts. With since 5 and stamp
    // 8, answers to 6, 7 and 8 are accepted.
    if (since == 0 || since >= stamp)
        since = stamp - 1;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = m_protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(m_ping);
    e.xclient.data.l[1] = long(stamp);
    e.xclient.data.l[2] = long(target);
    // With an empty event mask the server sends the message to the client that created the window,
    // whatever events it selected.
    XSendEvent(m_display, target, False, NoEventMask, &e);
    XFlush(m_display);
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Events already read into Xlib's queue do not make the socket readable, so the queue is
        // emptied before poll() waits.
        while (XPending(m_display)) {
            XEvent reply;
            XNextEvent(m_display, &reply);
            if (reply.type == ClientMessage && reply.xclient.message_type == m_protocols &&
                reply.xclient.data.l[0] == long(m_ping) &&
                (unsigned long)reply.xclient.data.l[1] > since &&
                (unsigned long)reply.xclient.data.l[1] <= stamp)
                return true;
        }
        // Computed anew on each round, because unrelated events also wake poll(): with ms 1000 and
        // 300 ms gone, 700 are left.
        const int left = ms - int(t.elapsed());
        if (left <= 0)
            return false;
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&fd, 1, left);
    }
}

void XPing::watchKeys(const QString &window) {
    XSelectInput(m_display, window.toULong(), KeyPressMask);
    // The keys come over another connection, so the server must have taken this selection before
    // they are sent.
    XSync(m_display, False);
}

bool XPing::keyReached(const QString &window) {
    const ::Window w = window.toULong();
    // The keys were sent before this: once the server has answered, their events are here.
    XSync(m_display, False);
    XEvent e;
    bool reached = false;
    // Takes out all queued presses for this window, so none is left to be mistaken for a later
    // key; other events stay queued.
    while (XCheckTypedWindowEvent(m_display, w, KeyPress, &e))
        reached = true;
    XSelectInput(m_display, w, NoEventMask);
    XSync(m_display, False);
    return reached;
}

bool XPing::pointerOn(qint64 pid) {
    ::Window w = DefaultRootWindow(m_display);
    // Down the windows under the pointer, from the top-level one (a frame or a popup).
    for (int depth = 0; depth < 32; ++depth) {
        ::Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // No child means the pointer is in none of the window's children, so the descent ends
        // without a match.
        if (!XQueryPointer(m_display, w, &root, &child, &rootX, &rootY, &x, &y, &mask) ||
            child == None)
            return false;
        const QByteArray owner = property(m_display, child, m_pid, XA_CARDINAL);
        if (owner.size() >= qsizetype(sizeof(long)) &&
            *reinterpret_cast<const long *>(owner.constData()) == long(pid))
            return true;
        w = child;
    }
    return false;
}

QStringList XPing::foreignMenus(qint64 pid) {
    QStringList out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Asks for the root's direct children rather than the managed list, as popup menus usually
    // bypass the window manager and are missing there.
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return out;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, children[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        const QByteArray types = property(m_display, children[i], m_type, XA_ATOM);
        const auto *type = reinterpret_cast<const long *>(types.constData());
        // The type property may hold several atoms, so each is compared. A window without the
        // property gives an empty range and is skipped.
        if (std::find(type, type + types.size() / qsizetype(sizeof(long)), long(m_popupMenu)) ==
            type + types.size() / qsizetype(sizeof(long)))
            continue;
        const QByteArray owner = property(m_display, children[i], m_pid, XA_CARDINAL);
        // A menu that carries no pid is not skipped here and counts as foreign.
        if (owner.size() >= qsizetype(sizeof(long)) &&
            *reinterpret_cast<const long *>(owner.constData()) == long(pid))
            continue;
        out << QString::number(children[i]);
    }
    if (children)
        XFree(children);
    return out;
}

QString XPing::held() {
    QStringList out;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    for (int code = 8; code < 256; ++code) {
        // One bit per keycode, and X keycodes start at 8: code 38 is bit 6 of byte 4.
        if (keys[code / 8] & (1 << (code % 8))) {
            const char *name = XKeysymToString(XkbKeycodeToKeysym(m_display, KeyCode(code), 0, 0));
            out << (name ? QString::fromLatin1(name) : QStringLiteral("keycode %1").arg(code));
        }
    }
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &x, &y,
                  &mask);
    const unsigned int buttons[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (int i = 0; i < 5; ++i) {
        if (mask & buttons[i])
            out << QStringLiteral("button %1").arg(i + 1);
    }
    return out.isEmpty() ? QStringLiteral("nothing held") : out.join(QStringLiteral(", ")) +
                                                                QStringLiteral(" held");
}

bool XPing::keyboardTaken() {
    // Trying to grab is how the holder is detected. Only AlreadyGrabbed means another client has
    // it; other failures give false.
    const int grab = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
    if (grab == GrabSuccess) {
        XUngrabKeyboard(m_display, CurrentTime);
        // The grab must be gone on the server before the caller sends keys over another
        // connection, or they would come here.
        XSync(m_display, False);
    }
    return grab == AlreadyGrabbed;
}

bool XPing::windowManagerRuns() {
    const QByteArray check = property(m_display, DefaultRootWindow(m_display), m_check, XA_WINDOW);
    XWindowAttributes attributes{};
    // The property can outlast the window manager on the root window, so the window it names must
    // still exist too.
    return check.size() >= qsizetype(sizeof(long)) &&
           XGetWindowAttributes(m_display, *reinterpret_cast<const ::Window *>(check.constData()),
                                &attributes);
}
