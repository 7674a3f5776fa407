// Reading and driving the real X server from inside a test: what the window manager reports about
// a window, and input as a person would give it.
#pragma once

#include <QDebug>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace xw {

inline QString run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        p.kill();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The window's id as it is now: Qt may give a window a new native window on the way.
inline QString id(const QWidget *w) {
    const QWindow *handle = w->windowHandle();
    return QString::number(quint64(handle ? handle->winId() : w->winId()));
}

inline QString prop(const QWidget *w, const char *name) {
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), id(w), QLatin1String(name)});
}

// Maximized as the window manager has it: both maximized atoms in _NET_WM_STATE.
inline bool maximized(const QWidget *w) {
    const QString state = prop(w, "_NET_WM_STATE");
    return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) &&
           state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

inline bool onTop(const QWidget *w) {
    return prop(w, "_NET_WM_STATE").contains(QLatin1String("_NET_WM_STATE_ABOVE"));
}

// _NET_FRAME_EXTENTS: left, right, top, bottom; empty while the window manager has set none.
inline QList<int> frameExtents(const QWidget *w) {
    QList<int> out;
    const QString text = prop(w, "_NET_FRAME_EXTENTS");
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return out;
    for (const QString &part : text.mid(eq + 1).split(QLatin1Char(',')))
        out << part.trimmed().toInt();
    return out;
}

inline bool framed(const QWidget *w) {
    const QList<int> e = frameExtents(w);
    return e.size() == 4 && e[2] > 0;
}

inline bool frameless(const QWidget *w) {
    return frameExtents(w) == QList<int>{0, 0, 0, 0};
}

// On the screen: mapped and viewable (an iconified or hidden window is not).
inline bool viewable(const QWidget *w) {
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id(w)})
        .contains(QLatin1String("IsViewable"));
}

// The client area's place on the screen as the X server has it (Qt may not have heard yet).
inline QRect clientRect(const QWidget *w) {
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id(w)});
    auto field = [&](const char *name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

inline bool iconic(const QWidget *w) {
    return prop(w, "WM_STATE").contains(QLatin1String("Iconic"));
}

inline quint64 activeWindow() {
    const QString text = run(QStringLiteral("xprop"),
                             {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("0x[0-9a-fA-F]+")).match(text);
    return m.hasMatch() ? m.captured().toULongLong(nullptr, 16) : 0;
}

inline bool active(const QWidget *w) {
    return activeWindow() == id(w).toULongLong();
}

// Input goes while the program keeps handling its events: a blocked event loop would see the
// window manager's answers late and all at once, which no person at a keyboard can cause.
inline void xdotool(const QStringList &args) {
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    p.start(QStringLiteral("xdotool"), args);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    if (p.state() != QProcess::NotRunning || p.exitCode() != 0)
        qWarning() << "xdotool" << args << p.state() << p.error() << p.exitCode()
                   << p.readAllStandardError();
}

inline void clickAt(const QPoint &global, int count = 1) {
    // Pressed and released as a hand does, not in the same millisecond: the window manager
    // focuses on the press, and the program acts on the release.
    // (mousemove --sync would wait for ever when the pointer is there already.)
    QStringList args{QStringLiteral("mousemove"), QString::number(global.x()),
                     QString::number(global.y()), QStringLiteral("sleep"), QStringLiteral("0.1")};
    for (int i = 0; i < count; ++i)
        args << QStringLiteral("mousedown") << QStringLiteral("1") << QStringLiteral("sleep")
             << QStringLiteral("0.06") << QStringLiteral("mouseup") << QStringLiteral("1")
             << QStringLiteral("sleep") << QStringLiteral("0.06");
    xdotool(args);
}

// A mouse click on the middle of a widget, through the X server. The place comes from the X
// server too: Qt's idea of a window's position can lag behind a window manager's move.
inline void click(const QWidget *w) {
    const QWidget *window = w->window();
    clickAt(clientRect(window).topLeft() + w->mapTo(window, w->rect().center()));
}

// The outer frame as the window manager draws it: the client area grown by the frame extents.
// Null until the window manager has framed the window.
inline QRect outerRect(const QWidget *w) {
    const QList<int> e = frameExtents(w);
    if (e.size() != 4 || e[2] <= 0)
        return {};
    return clientRect(w).marginsAdded(QMargins(e[0], e[2], e[1], e[3]));
}

// Drags a window by the middle of its title bar as a hand does, `by` pixels: pressed, a little
// way to start the drag, then the rest, released. The window manager moves the window; returns
// by how much it is to have moved it (fluxbox starts the move where the pointer first moved, so
// the first little way does not count there).
inline QPoint dragByTitleBar(const QWidget *w, const QPoint &by) {
    const QRect outer = outerRect(w);
    if (outer.isNull()) {
        qWarning() << "dragByTitleBar: no frame on" << w;
        return {};
    }
    const QPoint from(outer.center().x(), outer.top() + frameExtents(w)[2] / 2);
    auto at = [](const QPoint &p) {
        return QStringList{QStringLiteral("mousemove"), QString::number(p.x()),
                           QString::number(p.y()), QStringLiteral("sleep"),
                           QStringLiteral("0.1")};
    };
    xdotool(at(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
            at(from + by / 4) + at(from + by) +
            QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    return qgetenv("PROSMOTR_TEST_WM") == "fluxbox" ? by - by / 4 : by;
}

inline void key(const QString &name) {
    xdotool({QStringLiteral("key"), name});
}

inline void type(const QString &text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// What a taskbar does on a click on a window's entry: ask the window manager to activate it.
inline void activate(const QWidget *w) {
    xdotool({QStringLiteral("windowactivate"), id(w)});
}

} // namespace xw
