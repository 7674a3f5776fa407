#include "X11Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QHash>
#include <QSet>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace x11 {
namespace {
xcb_connection_t *connection() {
    auto *x = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x ? x->connection() : nullptr;
}

xcb_window_t rootWindow() {
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    return xcb_setup_roots_iterator(setup).data->root;
}

xcb_atom_t atom(const char *name) {
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    // Interning is a round trip to the X server, and every focus change asks for a few atoms.
    static xcb_connection_t *known = nullptr;
    static QHash<QByteArray, xcb_atom_t> atoms;
    if (known != c) {
        known = c;
        atoms.clear();
    }
    const QByteArray key(name);
    if (const auto found = atoms.constFind(key); found != atoms.cend())
        return *found;
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(key.size()), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (a != XCB_ATOM_NONE)
        atoms.insert(key, a);
    return a;
}

xcb_window_t idOf(const QWindow *window) {
    return window && window->handle() ? xcb_window_t(window->winId()) : 0;
}

// The window's 32-bit items of `property`, or none.
QList<quint32> items(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, bool *exists = nullptr) {
    QList<quint32> out;
    if (exists)
        *exists = false;
    xcb_connection_t *c = connection();
    if (!c || !w)
        return out;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == type) {
        if (exists)
            *exists = true;
        const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            out << data[i];
    }
    std::free(reply);
    return out;
}

// A window's map state, or noAnswer when the X server has none (the window is gone).
constexpr uint8_t noAnswer = 0xff;
uint8_t mapState(xcb_window_t w) {
    xcb_connection_t *c = connection();
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const uint8_t state = a ? a->map_state : noAnswer;
    std::free(a);
    return state;
}

bool mapped(xcb_window_t w) {
    const uint8_t state = mapState(w);
    return state != XCB_MAP_STATE_UNMAPPED && state != noAnswer;
}

// The window manager's frame around a window, or 0 (it gives a withdrawn window back to the root
// window).
xcb_window_t frameOf(xcb_window_t w) {
    xcb_connection_t *c = connection();
    xcb_query_tree_reply_t *t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    const xcb_window_t parent = t && t->parent != t->root ? t->parent : 0;
    std::free(t);
    return parent;
}

bool reparented(xcb_window_t w) {
    return frameOf(w) != 0;
}

void sendToRoot(xcb_window_t w, xcb_atom_t type, const quint32 (&data)[5]) {
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = type;
    std::memcpy(e.data.data32, data, sizeof data);
    xcb_send_event(connection(), 0, rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&e));
    xcb_flush(connection());
}

// A window of this program: one of its own, or one naming its process.
bool ours(xcb_window_t w) {
    for (QWindow *own : QGuiApplication::topLevelWindows())
        if (own->handle() && xcb_window_t(own->winId()) == w)
            return true;
    const QList<quint32> pid = items(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return !pid.isEmpty() && pid.front() == quint32(QCoreApplication::applicationPid());
}

// ICCCM's WM_STATE as the X server has it: 0 withdrawn (or none), 1 normal, 3 iconic.
quint32 wmState(xcb_window_t w) {
    const xcb_atom_t a = atom("WM_STATE");
    const QList<quint32> state = items(w, a, a);
    return state.isEmpty() ? 0 : state.front();
}

class Watcher : public QObject, public QAbstractNativeEventFilter {
public:
    void (*onFrame)(QWindow *) = nullptr;
    void (*onState)(QWindow *) = nullptr;
    void (*onMapped)(QWindow *) = nullptr;
    void (*onShownAgain)(QWindow *) = nullptr;
    xcb_atom_t frameAtom = XCB_ATOM_NONE;
    xcb_atom_t stateAtom = XCB_ATOM_NONE;
    xcb_atom_t wmStateAtom = XCB_ATOM_NONE;
    // What the window manager did with a window since Qt counted it minimized or the program
    // asked for its iconify: unmapped it, and how often it wrote WM_STATE (it writes it as the
    // state changes: iconic, then normal); and whether Qt heard it say minimized (then Qt hears
    // the way back too).
    struct Away {
        bool unmapped = false;
        int wmStateWrites = 0;
        bool heard = false;
    };
    QHash<xcb_window_t, Away> away;
    // Windows the program asked the window manager to iconify without telling Qt.
    QSet<xcb_window_t> asked;

    bool counted(const QWindow *w, xcb_window_t id) const {
        return (w->windowStates() & Qt::WindowMinimized) || asked.contains(id);
    }
    void follow(QWindow *w) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }

    bool eventFilter(QObject *object, QEvent *event) override {
        // Qt passes on each state it hears from the window manager as a spontaneous event.
        if (event->type() == QEvent::WindowStateChange && event->spontaneous()) {
            auto *w = static_cast<QWindow *>(object);
            const xcb_window_t id = w->handle() ? xcb_window_t(w->winId()) : 0;
            const auto found = away.find(id);
            if (w->windowStates() & Qt::WindowMinimized) {
                if (found != away.end())
                    found->heard = true;
            } else if (found != away.end() && found->heard) {
                asked.remove(id); // and back: Qt heard it all
            }
        }
        return false;
    }

    // Qt reads a window's state only when it comes to the event, and drops one equal to what the
    // window manager told it last: a window iconified and brought back before Qt came to either
    // stays minimized in Qt's view. The X server decides.
    void checkShownAgain(QWindow *w, xcb_window_t id) {
        const auto found = away.constFind(id);
        if (found == away.cend() || found->heard ||
            !(found->unmapped || found->wmStateWrites >= 2))
            return;
        if (!counted(w, id) || !w->handle() || xcb_window_t(w->winId()) != id) {
            away.remove(id);
        } else if (wmState(id) == 1 && mapped(id)) {
            away.remove(id);
            asked.remove(id);
            if (onShownAgain)
                onShownAgain(w);
        }
    }

    static QWindow *windowOf(xcb_window_t id) {
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->handle() && xcb_window_t(w->winId()) == id)
                return w;
        return nullptr;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const int kind = event->response_type & 0x7f;
        xcb_window_t id = 0;
        xcb_atom_t property = XCB_ATOM_NONE;
        if (kind == XCB_PROPERTY_NOTIFY) {
            auto *notify = reinterpret_cast<xcb_property_notify_event_t *>(event);
            property = notify->atom;
            if (property != frameAtom && property != stateAtom && property != wmStateAtom)
                return false;
            id = notify->window;
        } else if (kind == XCB_UNMAP_NOTIFY) {
            id = reinterpret_cast<xcb_unmap_notify_event_t *>(event)->window;
        } else if (kind == XCB_MAP_NOTIFY) {
            id = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
        } else {
            return false;
        }
        QWindow *w = windowOf(id);
        if (!w)
            return false;
        const bool frame = property == frameAtom;
        if (!frame) {
            if (!counted(w, id)) {
                away.remove(id);
            } else if (!away.contains(id)) {
                follow(w);
                away[id].unmapped = kind == XCB_UNMAP_NOTIFY;
                away[id].wmStateWrites = property == wmStateAtom ? 1 : 0;
            } else if (kind == XCB_UNMAP_NOTIFY) {
                away[id].unmapped = true;
            } else if (property == wmStateAtom) {
                ++away[id].wmStateWrites;
            }
        }
        const bool netState = property == stateAtom;
        const bool mapping = kind == XCB_MAP_NOTIFY;
        const bool watched = away.contains(id) && kind != XCB_UNMAP_NOTIFY;
        if (!frame && !netState && !mapping && !watched)
            return false;
        // After Qt has read the event itself, so its own view is fresh too.
        QMetaObject::invokeMethod(
            w,
            [this, w, id, frame, netState, mapping, watched] {
                if (frame && onFrame)
                    onFrame(w);
                if (netState && onState)
                    onState(w);
                if (mapping && onMapped)
                    onMapped(w);
                if (watched)
                    checkShownAgain(w, id);
            },
            Qt::QueuedConnection);
        return false;
    }
};

Watcher *watcher() {
    static Watcher *watcher = nullptr;
    static QCoreApplication *watchedApp = nullptr;
    if (!available() || !QCoreApplication::instance())
        return nullptr;
    if (watchedApp != QCoreApplication::instance()) {
        watchedApp = QCoreApplication::instance();
        delete watcher;
        watcher = new Watcher;
        watcher->frameAtom = atom("_NET_FRAME_EXTENTS");
        watcher->stateAtom = atom("_NET_WM_STATE");
        watcher->wmStateAtom = atom("WM_STATE");
        QCoreApplication::instance()->installNativeEventFilter(watcher);
    }
    return watcher;
}
} // namespace

bool available() {
    return connection();
}

QMargins frameExtents(const QWindow *window, bool *known) {
    bool exists = false;
    const QList<quint32> e =
        available() ? items(idOf(window), atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, &exists)
                    : QList<quint32>();
    const bool ok = exists && e.size() == 4;
    if (known)
        *known = ok;
    return ok ? QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])) : QMargins();
}

QRect clientRect(const QWindow *window) {
    const xcb_window_t w = idOf(window);
    xcb_connection_t *c = connection();
    if (!c || !w)
        return {};
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, w, rootWindow(), 0, 0), nullptr);
    QRect r;
    if (g && t)
        r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return r;
}

bool inHiddenFrame(const QWindow *window) {
    const xcb_window_t w = idOf(window);
    if (!connection() || !w)
        return false;
    const xcb_window_t frame = frameOf(w);
    // Not viewable also when the frame's own parent is unmapped (frames made of nested windows).
    if (!frame)
        return false;
    const uint8_t state = mapState(frame);
    return state != XCB_MAP_STATE_VIEWABLE && state != noAnswer;
}

void requestClientRect(QWindow *window, const QRect &client) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w || client.isEmpty())
        return;
    const quint32 mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                         XCB_CONFIG_WINDOW_HEIGHT;
    const quint32 values[] = {quint32(client.x()), quint32(client.y()), quint32(client.width()),
                              quint32(client.height())};
    xcb_configure_window(connection(), w, mask, values);
    xcb_flush(connection());
}

namespace {
// A window manager that does not know skip-pager drops the request for it; one that keeps the
// states it does not know (fluxbox) keeps it in the property for pagers, as long as the property
// has it when the window manager reads it to rewrite the state.
void writeSkipPagerIfUnlisted(xcb_window_t w) {
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t pager = atom("_NET_WM_STATE_SKIP_PAGER");
    if (items(rootWindow(), atom("_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(pager))
        return;
    QList<quint32> atoms = items(w, state, XCB_ATOM_ATOM);
    if (atoms.contains(pager))
        return;
    atoms << pager;
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.constData());
    xcb_flush(connection());
}
} // namespace

void skipTaskbar(QWindow *window) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w)
        return;
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skip[] = {atom("_NET_WM_STATE_SKIP_TASKBAR"),
                               atom("_NET_WM_STATE_SKIP_PAGER")};
    // Asked of the window manager once it has taken the window on: mapped, or framed and about to
    // be mapped (it has read the property then already).
    if (mapped(w) || reparented(w)) {
        // Written before the request, so that the window manager's rewrite of the state it
        // answers with keeps it.
        writeSkipPagerIfUnlisted(w);
        const quint32 data[5] = {1, skip[0], skip[1], 1, 0};
        sendToRoot(w, state, data);
        return;
    }
    // The window manager reads the property when the window is mapped; Qt keeps what it finds.
    QList<quint32> atoms = items(w, state, XCB_ATOM_ATOM);
    for (xcb_atom_t a : skip)
        if (!atoms.contains(a))
            atoms << a;
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.constData());
    xcb_flush(connection());
}

void keepSkipPager(QWindow *window) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w || !(mapped(w) || reparented(w)))
        return;
    writeSkipPagerIfUnlisted(w);
}

namespace {
// Asks for the window on top of others or not: as EWMH has it, and as the layer of the older
// GNOME hints for a window manager that still keeps its windows' layers by them (icewm ignores
// a request to take ABOVE off its Index window, but sets the layer).
void requestAbove(xcb_window_t w, bool above) {
    const quint32 data[5] = {above ? 1u : 0u, atom("_NET_WM_STATE_ABOVE"),
                             atom("_NET_WM_STATE_STAYS_ON_TOP"), 1, 0};
    sendToRoot(w, atom("_NET_WM_STATE"), data);
    const xcb_atom_t layerAtom = atom("_WIN_LAYER");
    if (!items(rootWindow(), atom("_WIN_PROTOCOLS"), XCB_ATOM_ATOM).contains(layerAtom))
        return;
    const quint32 normalLayer = 4, onTopLayer = 6;
    const quint32 layer[5] = {above ? onTopLayer : normalLayer, XCB_CURRENT_TIME, 0, 0, 0};
    sendToRoot(w, layerAtom, layer);
}
} // namespace

void keepAbove(QWindow *window) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w || !mapped(w))
        return;
    if (items(w, atom("_NET_WM_STATE"), XCB_ATOM_ATOM).contains(atom("_NET_WM_STATE_ABOVE")))
        return;
    requestAbove(w, true);
}

void askAboveWhileIconic(QWindow *window, bool above) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w)
        return;
    // Whenever the window manager manages it (WM_STATE normal or iconic): on its way off the
    // screen the window may be unmapped before it is iconic, and Qt asks only while it believes
    // the window mapped. Asking twice does no harm.
    if (wmState(w) == 0)
        return;
    requestAbove(w, above);
}

void setOwner(QWindow *window, const QWindow *owner) {
    const xcb_window_t w = idOf(window), o = idOf(owner);
    if (!available() || !w || !o)
        return;
    xcb_change_property(connection(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &o);
    xcb_flush(connection());
}

void stackBelowActive(QWindow *window) {
    const xcb_window_t w = idOf(window);
    const xcb_window_t active = xcb_window_t(activeWindow());
    if (!available() || !w || !active)
        return;
    // Only below another program's window on screen that the window manager has on its list:
    // the active window named on the root may be one of ours that has just closed, and some
    // window managers do not survive a sibling that is gone when they come to it.
    if (ours(active))
        return;
    if (mapState(active) != XCB_MAP_STATE_VIEWABLE ||
        !items(rootWindow(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW).contains(active))
        return;
    // Source 2: the request of a pager, which window managers carry out as asked.
    const quint32 data[5] = {2, active, XCB_STACK_MODE_BELOW, 0, 0};
    sendToRoot(w, atom("_NET_RESTACK_WINDOW"), data);
}

void activate(QWindow *window) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w)
        return;
    const quint32 data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
    sendToRoot(w, atom("_NET_ACTIVE_WINDOW"), data);
}

void iconify(QWindow *window) {
    const xcb_window_t w = idOf(window);
    if (!available() || !w)
        return;
    if (Watcher *watching = watcher()) {
        watching->asked.insert(w);
        watching->follow(window);
    }
    const quint32 iconicState = 3;
    const quint32 data[5] = {iconicState, 0, 0, 0, 0};
    sendToRoot(w, atom("WM_CHANGE_STATE"), data);
}

quint64 activeWindow() {
    if (!available())
        return 0;
    const QList<quint32> a = items(rootWindow(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return a.isEmpty() ? 0 : a.front();
}

bool anotherProgramActive() {
    const xcb_window_t active = xcb_window_t(activeWindow());
    return active && !ours(active);
}

bool iconic(const QWindow *window) {
    const quint32 iconicState = 3;
    const xcb_window_t w = idOf(window);
    if (!available() || wmState(w) != iconicState)
        return false;
    // Still in the window manager's hands: fluxbox leaves WM_STATE iconic on a window the program
    // withdrew while it was iconic, also once the program is mapping it again.
    return reparented(w) ||
           items(rootWindow(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW).contains(w);
}

void watch(void (*onFrame)(QWindow *), void (*onState)(QWindow *), void (*onMapped)(QWindow *)) {
    if (Watcher *w = watcher()) {
        w->onFrame = onFrame;
        w->onState = onState;
        w->onMapped = onMapped;
    }
}

void watchShownAgain(void (*onShownAgain)(QWindow *)) {
    if (Watcher *w = watcher())
        w->onShownAgain = onShownAgain;
}

} // namespace x11
