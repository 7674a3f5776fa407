// A drag source speaking XDND (version 5) as a file manager does, for tests: it offers URIs as
// text/uri-list (and text/plain) to the XDND-aware window under a point of the screen, drops
// them when the target accepts, and hands the data over when asked.
//
// Usage: xdnd_source X Y ACTIONS URI...
//   X Y      root-window point to drop at; the pointer is moved there first
//   ACTIONS  comma-separated actions offered, the first one requested: copy, move, link
// or:    xdnd_source --which X Y    names the window a drop at X Y would go to, and drops nothing
// Prints one line per step ("target 0x...", "status accepted ACTION" or "status refused",
// "finished accepted ACTION" or "finished refused") and exits 0 when the exchange ran to its end,
// 2 on a usage or protocol error, 3 when the target stayed silent.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/select.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {
Display *dpy;
Window source;

Atom atom(const char *name) {
    return XInternAtom(dpy, name, False);
}

std::string atomName(Atom a) {
    if (a == None)
        return "none";
    char *name = XGetAtomName(dpy, a);
    std::string out = name ? name : "?";
    XFree(name);
    return out;
}

// The XDND version a window announces, 0 when it is not XDND-aware.
long awareVersion(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long version = 0;
    if (XGetWindowProperty(dpy, w, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_ATOM && count == 1)
        version = long(reinterpret_cast<Atom *>(data)[0]);
    if (data)
        XFree(data);
    return version;
}

Window proxyOf(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    Window proxy = None;
    if (XGetWindowProperty(dpy, w, atom("XdndProxy"), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_WINDOW && count == 1)
        proxy = reinterpret_cast<Window *>(data)[0];
    if (data)
        XFree(data);
    return proxy;
}

// Walks down from the root to the window under (x, y) and returns the first XDND-aware one, as a
// source does: the window manager's frame is not aware, the application's window inside it is.
Window findTarget(int x, int y) {
    const Window root = DefaultRootWindow(dpy);
    Window w = root;
    for (;;) {
        int wx, wy;
        Window child = None;
        if (!XTranslateCoordinates(dpy, root, w, x, y, &wx, &wy, &child) || child == None)
            return None;
        if (child == source)
            return None;
        if (awareVersion(child) > 0)
            return child;
        w = child;
    }
}

// A server timestamp, for owning the selection and dropping: from a property change of our own.
Time serverTime() {
    XSelectInput(dpy, source, PropertyChangeMask);
    const Atom stamp = atom("_XDND_SOURCE_STAMP");
    XChangeProperty(dpy, source, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    XWindowEvent(dpy, source, PropertyChangeMask, &ev);
    return ev.xproperty.time;
}

void sendMessage(Window to, Window target, const char *type, long l1, long l2, long l3, long l4) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.display = dpy;
    ev.xclient.window = target;
    ev.xclient.message_type = atom(type);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(source);
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(dpy, to, False, NoEventMask, &ev);
    XFlush(dpy);
}

struct Offer {
    std::string uriList; // CR LF after each URI
    std::string plain;   // the same URIs, one a line
};

void answer(const XSelectionRequestEvent &req, const Offer &offer) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    const Atom property = req.property != None ? req.property : req.target;
    const std::string *data = nullptr;
    if (req.target == atom("text/uri-list"))
        data = &offer.uriList;
    else if (req.target == atom("text/plain") || req.target == atom("UTF8_STRING"))
        data = &offer.plain;
    if (req.target == atom("TARGETS")) {
        const Atom targets[] = {atom("TARGETS"), atom("text/uri-list"), atom("text/plain")};
        XChangeProperty(dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(targets), 3);
        reply.xselection.property = property;
    } else if (data) {
        XChangeProperty(dpy, req.requestor, property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(data->data()), int(data->size()));
        reply.xselection.property = property;
    }
    XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
    XFlush(dpy);
}

// Waits for the client message `type` from the target, answering data requests meanwhile.
// Returns false when nothing came within the time allowed.
bool awaitMessage(const char *type, const Offer &offer, XClientMessageEvent *out) {
    const Atom wanted = atom(type);
    const time_t giveUp = time(nullptr) + 30;
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == SelectionRequest) {
                answer(ev.xselectionrequest, offer);
            } else if (ev.type == ClientMessage && ev.xclient.message_type == wanted) {
                *out = ev.xclient;
                return true;
            }
        }
        const time_t now = time(nullptr);
        if (now >= giveUp)
            return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        timeval wait{giveUp - now, 0};
        select(ConnectionNumber(dpy) + 1, &fds, nullptr, nullptr, &wait);
    }
}

Atom actionAtom(const std::string &name) {
    if (name == "copy")
        return atom("XdndActionCopy");
    if (name == "move")
        return atom("XdndActionMove");
    if (name == "link")
        return atom("XdndActionLink");
    return None;
}
} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--which") == 0) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy)
            return 2;
        std::printf("target 0x%lx\n", findTarget(std::atoi(argv[2]), std::atoi(argv[3])));
        return 0;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s X Y ACTIONS URI...\n", argv[0]);
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    std::vector<Atom> actions;
    for (std::string list = argv[3]; !list.empty();) {
        const size_t comma = list.find(',');
        const Atom a = actionAtom(list.substr(0, comma));
        if (a == None) {
            std::fprintf(stderr, "unknown action in %s\n", argv[3]);
            return 2;
        }
        actions.push_back(a);
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    }
    Offer offer;
    for (int i = 4; i < argc; ++i) {
        offer.uriList += std::string(argv[i]) + "\r\n";
        offer.plain += std::string(argv[i]) + "\n";
    }

    const Window root = DefaultRootWindow(dpy);
    source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    const Time now = serverTime();
    XSetSelectionOwner(dpy, atom("XdndSelection"), source, now);
    if (XGetSelectionOwner(dpy, atom("XdndSelection")) != source) {
        std::fprintf(stderr, "cannot own XdndSelection\n");
        return 2;
    }
    // The actions offered, as a source that lets the target choose lists them.
    XChangeProperty(dpy, source, atom("XdndActionList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(actions.data()), int(actions.size()));
    const Atom types[] = {atom("text/uri-list"), atom("text/plain")};
    XChangeProperty(dpy, source, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(types), 2);

    XWarpPointer(dpy, None, root, 0, 0, 0, 0, x, y);
    const Window target = findTarget(x, y);
    if (target == None) {
        std::fprintf(stderr, "no XDND-aware window at %d,%d\n", x, y);
        return 2;
    }
    const long version = awareVersion(target) < 5 ? awareVersion(target) : 5;
    if (version < 3) {
        std::fprintf(stderr, "target speaks XDND %ld only\n", version);
        return 2;
    }
    // Messages go to the proxy when the target names one that names itself.
    Window to = target;
    if (const Window proxy = proxyOf(target); proxy != None && proxyOf(proxy) == proxy)
        to = proxy;
    std::printf("target 0x%lx\n", target);
    std::fflush(stdout);

    sendMessage(to, target, "XdndEnter", version << 24, long(types[0]), long(types[1]), None);
    sendMessage(to, target, "XdndPosition", 0, (long(x) << 16) | y, long(now),
                long(actions.front()));
    XClientMessageEvent status;
    if (!awaitMessage("XdndStatus", offer, &status)) {
        std::printf("timeout waiting for XdndStatus\n");
        return 3;
    }
    if (!(status.data.l[1] & 1)) {
        sendMessage(to, target, "XdndLeave", 0, 0, 0, 0);
        std::printf("status refused\n");
        return 0;
    }
    std::printf("status accepted %s\n", atomName(Atom(status.data.l[4])).c_str());
    std::fflush(stdout);

    sendMessage(to, target, "XdndDrop", 0, long(now), 0, 0);
    XClientMessageEvent finished;
    if (!awaitMessage("XdndFinished", offer, &finished)) {
        std::printf("timeout waiting for XdndFinished\n");
        return 3;
    }
    if (finished.data.l[1] & 1)
        std::printf("finished accepted %s\n", atomName(Atom(finished.data.l[2])).c_str());
    else
        std::printf("finished refused\n");
    XCloseDisplay(dpy);
    return 0;
}
