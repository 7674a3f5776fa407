/*
 * Reads and steers windows from the X server's side, over an Xlib connection of its own that is
 * separate from Qt's, so results show what the server and window manager hold, not what the
 * toolkit believes. Queries go through connected(), which opens the connection and installs the
 * error handler, and then read properties, attributes or the window tree. Requests to the window
 * manager are client messages sent to the root window; they return before the manager has acted,
 * so a caller has to wait and query again to see the effect. Queries without an answer give an
 * empty, null, zero or false value.
 */
#include "XServer.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xs {
namespace {
// Opened on first use and shared by all functions here. A failed open leaves null for the rest of
// the run, since the static is not initialised again.
Display *display() {
    static Display *d = XOpenDisplay(nullptr);
    return d;
}

Atom atom(const char *name) {
    return XInternAtom(display(), name, False);
}

// A property's items of `format` 32 (longs as Xlib hands them out), or empty.
QList<unsigned long> longs(Window w, const char *property, Atom type = AnyPropertyType) {
    QList<unsigned long> out;
    if (!display() || !w)
        return out;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The 1024 counts 32-bit units, so at most 1024 items are read and the remainder reported in
    // `after` is ignored. When the property has another type than the one asked for, the call
    // still succeeds but with a count of zero, so the result is empty.
    if (XGetWindowProperty(display(), w, atom(property), 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data && actualFormat == 32) {
        // Xlib hands out format 32 data as an array of C longs, which are 8 bytes each on 64-bit
        // Unix, so stepping through it as 32-bit integers would split the items.
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            out << items[i];
    }
    if (data)
        XFree(data);
    return out;
}

// Counterpart of longs() for format 8 properties such as titles. The length is again in 32-bit
// units: 4096 of them allow up to 16384 bytes, and anything longer is cut.
QByteArray bytes(Window w, const char *property) {
    QByteArray out;
    if (!display() || !w)
        return out;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display(), w, atom(property), 0, 4096, False, AnyPropertyType,
                           &actualType, &actualFormat, &count, &after, &data) == Success &&
        data && actualFormat == 8)
        out = QByteArray(reinterpret_cast<const char *>(data), int(count));
    if (data)
        XFree(data);
    return out;
}

// Errors for windows that went meanwhile are no reason to stop a test.
int ignoreErrors(Display *, XErrorEvent *) {
    // Xlib ignores the returned value. What matters is that the handler returns at all, because
    // the default one ends the process; the failed call then reports through its own result.
    return 0;
}

// Turns atoms into names without their common prefix: "_NET_WM_STATE_FULLSCREEN" becomes
// "FULLSCREEN" with the prefix "_NET_WM_STATE_". Names that lack the prefix are kept whole, and
// atoms the server can't name are left out.
QStringList atomNames(const QList<unsigned long> &atoms, const char *prefix) {
    QStringList out;
    const QString cut = QLatin1String(prefix);
    for (unsigned long a : atoms) {
        char *n = XGetAtomName(display(), a);
        if (!n)
            continue;
        QString s = QString::fromLatin1(n);
        XFree(n);
        if (s.startsWith(cut))
            s = s.mid(cut.size());
        out << s;
    }
    return out;
}

void clientMessage(Window w, const char *type, long l0, long l1 = 0, long l2 = 0, long l3 = 0) {
    if (!display())
        return;
    // Zero initialisation matters, as the fifth data item is never set and goes out as 0.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    // The event goes to the root window while its window field names the target. These two masks
    // are the ones by which a window manager listens on the root, so it receives the message.
    XSendEvent(display(), DefaultRootWindow(display()), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    // No event loop runs on this connection, so without a flush the request could stay in Xlib's
    // buffer.
    XFlush(display());
}

// Needs an open display, so callers check connected() or display() first.
Window root() {
    return DefaultRootWindow(display());
}
} // namespace

bool connected() {
    // The static makes the handler get installed once, on the first call. The handler applies to
    // the whole process, not just to this connection.
    static bool once = [] {
        if (display())
            XSetErrorHandler(ignoreErrors);
        return true;
    }();
    Q_UNUSED(once);
    return display();
}

Window windowOf(const QWidget *w) {
    const QWindow *handle = w->windowHandle();
    // A widget without a native window of its own has no handle; winId() then forces one to be
    // created.
    return Window(handle ? handle->winId() : w->winId());
}

QString windowManager() {
    if (!connected())
        return {};
    // The window manager puts the id of a small window of its own into this root property, and
    // that window's title is the manager's name.
    const QList<unsigned long> check = longs(root(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return check.isEmpty() ? QString() : name(check.front());
}

QRect clientRect(Window w) {
    if (!connected() || !w)
        return {};
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display(), w, &a))
        return {};
    int x = 0, y = 0;
    Window child = 0;
    // A window manager may have reparented the window into a frame, which makes a.x and a.y
    // relative to that frame. Translating the window's origin gives root coordinates instead.
    XTranslateCoordinates(display(), w, root(), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

// The four values come in the order left, right, top, bottom. Any other count is treated as no
// answer and gives an empty list.
QList<int> frameExtents(Window w) {
    QList<int> out;
    if (!connected())
        return out;
    for (unsigned long v : longs(w, "_NET_FRAME_EXTENTS", XA_CARDINAL))
        out << int(v);
    if (out.size() != 4)
        out.clear();
    return out;
}

QRect outerRect(Window w) {
    const QList<int> e = frameExtents(w);
    const QRect c = clientRect(w);
    if (e.isEmpty() || c.isNull())
        return {};
    // The extents' order differs from the argument order of adjusted(). With extents 4,4,24,4 a
    // client at 100,100 of 200x150 gives an outer rectangle at 96,76 of 208x178.
    return c.adjusted(-e[0], -e[2], e[1], e[3]);
}

// Climbs from parent to parent until the next one is the root, which ends at the frame for a
// reparented window and at the window itself otherwise. Returns 0 if a window on the way can't be
// queried, for instance because it was destroyed.
Window topLevelOf(Window w) {
    if (!connected())
        return 0;
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display(), w, &rootReturn, &parent, &children, &n))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootReturn || parent == 0)
            return w;
        w = parent;
    }
}

QRect topLevelRect(Window w) {
    const Window top = topLevelOf(w);
    XWindowAttributes a{};
    if (!top || !XGetWindowAttributes(display(), top, &a))
        return {};
    // A top-level window's position is relative to the root and marks the outer corner of its
    // border, but width and height exclude the border, so it is added on both sides.
    return QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
}

bool viewable(Window w) {
    XWindowAttributes a{};
    return connected() && w && XGetWindowAttributes(display(), w, &a) && a.map_state == IsViewable;
}

bool iconic(Window w) {
    // The property's type is not a predefined atom, so any type is accepted. Its first item is the
    // state; a window without the property counts as not iconic.
    const QList<unsigned long> state = connected() ? longs(w, "WM_STATE") : QList<unsigned long>();
    return !state.isEmpty() && state.front() == IconicState;
}

QStringList netWmState(Window w) {
    if (!connected())
        return {};
    return atomNames(longs(w, "_NET_WM_STATE", XA_ATOM), "_NET_WM_STATE_");
}

// Takes the shortened name, such as "FULLSCREEN", since netWmState() has cut the prefix.
bool hasState(Window w, const char *state) {
    return netWmState(w).contains(QLatin1String(state));
}

// Both directions are required; a window maximized in only one of them doesn't count.
bool maximized(Window w) {
    const QStringList s = netWmState(w);
    return s.contains(QLatin1String("MAXIMIZED_VERT")) &&
           s.contains(QLatin1String("MAXIMIZED_HORZ"));
}

QStringList windowTypes(Window w) {
    if (!connected())
        return {};
    return atomNames(longs(w, "_NET_WM_WINDOW_TYPE", XA_ATOM), "_NET_WM_WINDOW_TYPE_");
}

Window transientFor(Window w) {
    Window owner = 0;
    if (!connected() || !XGetTransientForHint(display(), w, &owner))
        return 0;
    return owner;
}

namespace {
bool normalHints(Window w, XSizeHints *hints) {
    long supplied = 0;
    return connected() && XGetWMNormalHints(display(), w, hints, &supplied);
}
} // namespace

QSize minSize(Window w) {
    XSizeHints h{};
    // The size fields mean something only if their flag is set. Without it the result is an
    // invalid QSize, which differs from a real minimum of 0x0.
    if (!normalHints(w, &h) || !(h.flags & PMinSize))
        return {};
    return QSize(h.min_width, h.min_height);
}

QSize maxSize(Window w) {
    XSizeHints h{};
    if (!normalHints(w, &h) || !(h.flags & PMaxSize))
        return {};
    return QSize(h.max_width, h.max_height);
}

Window activeWindow() {
    if (!connected())
        return 0;
    const QList<unsigned long> a = longs(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return a.isEmpty() ? 0 : a.front();
}

QList<Window> stacking() {
    // The order of the window managers' top-level windows as the X server stacks them: some
    // window managers leave _NET_CLIENT_LIST_STACKING behind a change of layer (icewm did).
    QList<Window> out;
    if (!connected())
        return out;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // The server lists the root's children from bottom to top, and the result keeps that order, so
    // the topmost client comes last.
    if (!XQueryTree(display(), root(), &rootReturn, &parent, &children, &n))
        return out;
    const QList<Window> clients = clientList();
    QList<Window> tops;
    for (Window c : clients)
        tops << topLevelOf(c);
    // Matches each top-level window with the clients inside it and reports the client, not the
    // frame. Clients whose top-level window couldn't be found have 0 in tops and drop out.
    for (unsigned int i = 0; i < n; ++i)
        for (int k = 0; k < clients.size(); ++k)
            if (tops[k] == children[i])
                out << clients[k];
    if (children)
        XFree(children);
    return out;
}

QList<Window> clientList() {
    QList<Window> out;
    if (connected())
        for (unsigned long w : longs(root(), "_NET_CLIENT_LIST", XA_WINDOW))
            out << w;
    return out;
}

QString name(Window w) {
    if (!connected())
        return {};
    const QByteArray utf8 = bytes(w, "_NET_WM_NAME");
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    // Fallback for windows that set only the older title property, read here as Latin-1.
    return QString::fromLatin1(bytes(w, "WM_NAME"));
}

QList<Window> windowsNamed(const QString &wanted) {
    QList<Window> out;
    for (Window w : clientList())
        if (name(w) == wanted)
            out << w;
    return out;
}

void activate(Window w) {
    // Source 2: a pager or taskbar, which window managers obey without focus-stealing rules.
    clientMessage(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
}

// Changes one or two states in a single message, given without their prefix. For add with
// "MAXIMIZED_VERT" and "MAXIMIZED_HORZ" the data is 1, the two atoms, and 2 as the source; an
// absent second state is sent as 0.
void setState(Window w, bool add, const char *state1, const char *state2) {
    const QByteArray a = QByteArray("_NET_WM_STATE_") + state1;
    const QByteArray b = state2 ? QByteArray("_NET_WM_STATE_") + state2 : QByteArray();
    clientMessage(w, "_NET_WM_STATE", add ? 1 : 0, long(atom(a.constData())),
                  state2 ? long(atom(b.constData())) : 0, 2);
}

bool supported(const char *name) {
    return connected() && longs(root(), "_NET_SUPPORTED", XA_ATOM).contains(atom(name));
}

// Returns the window on which the answer is to appear, to be read later with frameExtents(). The
// caller owns a probe window and can pass the result to destroy() in either case, since that skips
// the root.
Window askFrameExtents() {
    if (!connected())
        return 0;
    // fluxbox answers the request only for its root window (it looks for a screen of that name).
    if (windowManager() == QLatin1String("Fluxbox")) {
        // Removes an earlier answer, so that a value found afterwards belongs to this request.
        XDeleteProperty(display(), root(), atom("_NET_FRAME_EXTENTS"));
        clientMessage(root(), "_NET_REQUEST_FRAME_EXTENTS", 0);
        return root();
    }
    XSetWindowAttributes a{};
    // The probe is never mapped here; the request is meant for windows that have no frame yet.
    // With a value mask of 0 the attributes are ignored.
    const Window probe = XCreateWindow(display(), root(), 0, 0, 10, 10, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, 0, &a);
    clientMessage(probe, "_NET_REQUEST_FRAME_EXTENTS", 0);
    return probe;
}

void destroy(Window w) {
    if (!connected() || !w || w == root())
        return;
    XDestroyWindow(display(), w);
    XFlush(display());
}

void iconify(Window w) {
    clientMessage(w, "WM_CHANGE_STATE", IconicState);
}

void close(Window w) {
    clientMessage(w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

// The rectangle is in the window's own coordinates. XGetImage fails if the window isn't viewable
// or the rectangle reaches outside it, and the result is then a null image.
QImage windowPixels(Window w, const QRect &r) {
    if (!connected() || !w || r.isEmpty())
        return {};
    // A round trip on the program's own connection: the X server has carried out its drawing.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        XSync(x11->display(), False);
    XImage *image = XGetImage(display(), w, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            out.setPixel(x, y, QRgb(XGetPixel(image, x, y) & 0xffffff) | 0xff000000u);
    XDestroyImage(image);
    return out;
}

void watchExposures(Window w) {
    if (!connected() || !w)
        return;
    XSelectInput(display(), w, ExposureMask);
    // Called for its side effect: it discards exposures already queued, so the next call reports
    // only later ones.
    exposedSince(w);
}

// Tells whether the window was exposed since the previous call, and uses up those events, so a
// second call right after gives false unless more arrived. Needs watchExposures() first, as the
// server sends this connection no exposures otherwise.
bool exposedSince(Window w) {
    if (!connected() || !w)
        return false;
    // Every exposure the X server has made so far is in the queue after a round trip.
    XSync(display(), False);
    bool exposed = false;
    XEvent e;
    while (XCheckTypedWindowEvent(display(), w, Expose, &e))
        exposed = true;
    return exposed;
}

QSize screenSize() {
    if (!connected())
        return {};
    return QSize(DisplayWidth(display(), DefaultScreen(display())),
                 DisplayHeight(display(), DefaultScreen(display())));
}

// One line of text for test messages. Each value is fetched by its own requests, so while a window
// is changing the parts may stem from different moments.
QByteArray describe(Window w) {
    QString out;
    const QRect c = clientRect(w), o = outerRect(w), t = topLevelRect(w);
    out = QStringLiteral("0x%1 \"%2\" client %3,%4 %5x%6 outer %7,%8 %9x%10 top-level %11,%12 "
                         "%13x%14 extents [%15] state [%16]%17%18 owner 0x%19")
              .arg(QString::number(w, 16), name(w))
              .arg(c.x())
              .arg(c.y())
              .arg(c.width())
              .arg(c.height())
              .arg(o.x())
              .arg(o.y())
              .arg(o.width())
              .arg(o.height())
              .arg(t.x())
              .arg(t.y())
              .arg(t.width())
              .arg(t.height())
              .arg([&] {
                  QStringList e;
                  for (int v : frameExtents(w))
                      e << QString::number(v);
                  return e.join(QLatin1Char(','));
              }())
              .arg(netWmState(w).join(QLatin1Char(' ')))
              .arg(viewable(w) ? QStringLiteral(" viewable") : QStringLiteral(" unmapped"))
              .arg(activeWindow() == w ? QStringLiteral(" active") : QString())
              .arg(QString::number(transientFor(w), 16));
    return out.toUtf8();
}

} // namespace xs
