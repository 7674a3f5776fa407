// The program's start-up as the X server sees it: which window comes on screen first, which one is
// active and on top when start-up is over. Watched from the X server's events, in the order the
// server made them, from before the program starts.
#include <QProcess>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

namespace {
int ignoreErrors(Display *, XErrorEvent *) {
    return 0; // a window may go between an event and our reading of it
}

class Watch {
public:
    Watch() : m_d(XOpenDisplay(nullptr)) {
        if (!m_d)
            return;
        XSetErrorHandler(ignoreErrors);
        m_root = DefaultRootWindow(m_d);
        m_clock.start();
        // New top-level windows, and the active window.
        XSelectInput(m_d, m_root, SubstructureNotifyMask | PropertyChangeMask);
        XSync(m_d, False);
    }
    ~Watch() {
        if (m_d)
            XCloseDisplay(m_d);
    }
    bool connected() const { return m_d; }

    // Takes the X server's events until `done` holds or `ms` pass; false on the time.
    bool until(const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (!XPending(m_d)) {
                pollfd p{ConnectionNumber(m_d), POLLIN, 0};
                const int left = ms - int(t.elapsed());
                if (left <= 0 || poll(&p, 1, qMin(left, 1000)) < 0)
                    return done();
                continue;
            }
            XEvent e;
            XNextEvent(m_d, &e);
            take(e);
        }
        return true;
    }

    // The window manager has done all it was asked before now: it answers a frame-extents
    // request of a window of ours (requests are taken in order). True at once for a window
    // manager that takes no such request.
    bool windowManagerCaughtUp(int ms) {
        if (!longs(m_root, "_NET_SUPPORTED").contains(atom("_NET_REQUEST_FRAME_EXTENTS")))
            return true;
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        m_probe = XCreateWindow(m_d, m_root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWEventMask, &a);
        // fluxbox answers it only for its root window (it looks for a screen of that name).
        const QList<unsigned long> check = longs(m_root, "_NET_SUPPORTING_WM_CHECK");
        if (!check.isEmpty() && name(check.front()) == QLatin1String("Fluxbox")) {
            XDestroyWindow(m_d, m_probe);
            m_probe = m_root;
        }
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_probe;
        e.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
        e.xclient.format = 32;
        XSendEvent(m_d, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        m_probeAnswered = false;
        const bool answered = until([this] { return m_probeAnswered; }, ms);
        if (m_probe != m_root)
            XDestroyWindow(m_d, m_probe);
        m_probe = 0;
        return answered;
    }

    qint64 pid = 0;
    // The program's windows in the order they came on screen (mapped and in the normal state),
    // by name; a name twice when a new native window of it came.
    QStringList cameOnScreen;
    QString activeName;
    Window active = 0;
    QString log; // every step, for a failure message
    void note(const QString &step) {
        log +=
            QString::number(m_clock.elapsed()) + QStringLiteral(" ms ") + step + QLatin1Char('\n');
    }

    QString name(Window w) {
        const QByteArray utf8 = bytes(w, "_NET_WM_NAME", atom("UTF8_STRING"));
        return utf8.isEmpty() ? QString::fromLatin1(bytes(w, "WM_NAME", XA_STRING))
                              : QString::fromUtf8(utf8);
    }
    Window named(const QString &wanted) {
        for (Window w : m_onScreen)
            if (name(w) == wanted && viewable(w))
                return w;
        return 0;
    }
    // Whether `upper` is stacked above `lower` on the X server: their top-level windows (the
    // window manager's frames) among the root's children, which the server lists bottom first.
    // (Not _NET_CLIENT_LIST_STACKING: fluxbox writes it in the order it took the windows on.)
    bool stackedAbove(Window upper, Window lower) {
        const Window a = topLevelOf(upper), b = topLevelOf(lower);
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!a || !b || !XQueryTree(m_d, m_root, &rootReturn, &parent, &children, &n))
            return false;
        const QList<Window> order(children, children + n);
        XFree(children);
        return order.indexOf(a) > order.indexOf(b) && order.indexOf(b) >= 0;
    }
    bool hasState(Window w, const char *state) {
        return longs(w, "_NET_WM_STATE").contains(atom(state));
    }
    bool viewable(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_d, w, &a) && a.map_state == IsViewable;
    }

private:
    Atom atom(const char *n) { return XInternAtom(m_d, n, False); }
    QList<unsigned long> longs(Window w, const char *property) {
        QList<unsigned long> out;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_d, w, atom(property), 0, 1024, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32)
            for (unsigned long i = 0; i < count; ++i)
                out << reinterpret_cast<const unsigned long *>(data)[i];
        if (data)
            XFree(data);
        return out;
    }
    QByteArray bytes(Window w, const char *property, Atom type) {
        QByteArray out;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_d, w, atom(property), 0, 4096, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data && format == 8)
            out = QByteArray(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
        return out;
    }

    // On screen: the client mapped and the window manager has it in the normal state.
    void check(Window w) {
        if (m_onScreen.contains(w) || !viewableOrMapped(w))
            return;
        const QList<unsigned long> state = longs(w, "WM_STATE");
        if (state.isEmpty() || state.front() != NormalState)
            return;
        const QList<unsigned long> p = longs(w, "_NET_WM_PID");
        if (p.isEmpty() || qint64(p.front()) != pid)
            return;
        m_onScreen << w;
        cameOnScreen << name(w);
        note(QStringLiteral("on screen 0x%1 \"%2\"").arg(QString::number(w, 16), name(w)));
    }
    Window topLevelOf(Window w) {
        for (;;) {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(m_d, w, &rootReturn, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == rootReturn || !parent)
                return w;
            w = parent;
        }
    }
    bool viewableOrMapped(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_d, w, &a) && a.map_state != IsUnmapped;
    }

    void take(const XEvent &e) {
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == m_root && !e.xcreatewindow.override_redirect) {
                // Its own events from now on; what happened to it before is read once.
                XSelectInput(m_d, e.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
                check(e.xcreatewindow.window);
            }
            break;
        case MapNotify:
            check(e.xmap.window);
            break;
        case PropertyNotify:
            if (m_probe && e.xproperty.window == m_probe &&
                e.xproperty.atom == atom("_NET_FRAME_EXTENTS")) {
                m_probeAnswered = true;
            } else if (e.xproperty.window == m_root &&
                       e.xproperty.atom == atom("_NET_ACTIVE_WINDOW")) {
                const QList<unsigned long> a = longs(m_root, "_NET_ACTIVE_WINDOW");
                active = a.isEmpty() ? 0 : a.front();
                activeName = active ? name(active) : QString();
                note(QStringLiteral("active 0x%1 \"%2\"")
                         .arg(QString::number(active, 16), activeName));
            } else if (e.xproperty.atom == atom("WM_STATE")) {
                check(e.xproperty.window);
            }
            break;
        default:
            break;
        }
    }

    Display *m_d = nullptr;
    Window m_root = 0;
    QElapsedTimer m_clock;
    Window m_probe = 0;
    bool m_probeAnswered = false;
    QList<Window> m_onScreen;
};

const QString indexName = QStringLiteral("Index");
const QString viewerName = QStringLiteral("Просмотр");
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // A start-up order lost now and then is lost for someone: a few starts in a row.
    void indexFirstThenTheViewerActive() {
        for (int start = 1; start <= 3; ++start) {
            Watch x;
            QVERIFY(x.connected());
            QProcess program;
            program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            program.start(qEnvironmentVariable("PROSMOTR_BINARY"), {});
            QVERIFY(program.waitForStarted());
            x.pid = program.processId();
            const auto ended = qScopeGuard([&] {
                program.terminate();
                if (!program.waitForFinished(15000))
                    program.kill();
                program.waitForFinished();
            });

            // Start-up is over once the viewer is on screen and active.
            const bool over = x.until(
                [&] { return x.activeName == viewerName && x.named(viewerName) == x.active; },
                30000);
            const auto why = [&] {
                return QByteArray("start ") + QByteArray::number(start) + ":\n" + x.log.toUtf8();
            };
            QVERIFY2(over, why().constData());
            QVERIFY2(!x.cameOnScreen.isEmpty() && x.cameOnScreen.front() == indexName,
                     why().constData());
            // Once the window manager has done what start-up asked of it, the viewer is still
            // the active window, below the Index window.
            QVERIFY2(x.windowManagerCaughtUp(10000), why().constData());
            QVERIFY2(x.activeName == viewerName && x.named(viewerName) == x.active,
                     why().constData());
            const Window index = x.named(indexName);
            QVERIFY2(index, why().constData());
            QVERIFY2(x.hasState(index, "_NET_WM_STATE_ABOVE"), why().constData());
            QVERIFY2(x.stackedAbove(index, x.active), why().constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
