/*
 * Reads screen pixels and window data over Xlib, polls for a screen state on a thread, and prints
 * benchmark rows. Each XScreen owns one display connection from constructor to destructor; its
 * readers use that pointer without testing it, so callers must check isOpen() first. ScreenWatch
 * builds its XScreen inside the worker thread and hands it to the callback until the callback
 * returns true or stop() raises a flag. The flag and the time seen are atomics, the state both
 * threads share. tableRow() needs no X connection.
 */
#include "XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <time.h>

namespace bench {

qint64 monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before multiplying, since a few seconds in nanoseconds already overflow 32 bits: 3 s
    // and 5 ns give 3000000005.
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

namespace {
Display *dpy(void *d) {
    return static_cast<Display *>(d);
}

int noErrors(Display *, XErrorEvent *) {
    return 0; // a window may go away between listing and reading it
}
} // namespace

XScreen::XScreen() {
    // A function-local static runs XInitThreads once, ahead of the first XOpenDisplay here, even
    // if two threads construct an XScreen at the same moment.
    static const bool threads = XInitThreads();
    Q_UNUSED(threads);
    m_display = XOpenDisplay(nullptr);
    // Xlib keeps one error handler per process, so this also covers other Xlib connections. Its
    // default handler would end the program on the first error.
    XSetErrorHandler(noErrors);
}

XScreen::~XScreen() {
    if (m_display)
        XCloseDisplay(dpy(m_display));
}

QSize XScreen::size() const {
    Display *d = dpy(m_display);
    return QSize(DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
}

QImage XScreen::grab(const QRect &rect) {
    // XGetImage fails for an area reaching outside the root window. On a 1920-pixel-wide screen, x
    // 1900 with width 50 becomes width 20, so the result can be smaller than asked.
    const QRect r = rect.intersected(QRect(QPoint(0, 0), size()));
    if (r.isEmpty())
        return {};
    Display *d = dpy(m_display);
    XImage *image = XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), unsigned(r.width()),
                              unsigned(r.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage result(r.size(), QImage::Format_RGB32);
    // Rows are copied one at a time because the X image's bytes_per_line may include padding and
    // need not equal the QImage's stride.
    if (image->bits_per_pixel == 32) {
        for (int y = 0; y < r.height(); ++y)
            memcpy(result.scanLine(y), image->data + y * image->bytes_per_line,
                   size_t(r.width()) * 4);
    } else {
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                result.setPixel(x, y, QRgb(XGetPixel(image, x, y)) | 0xff000000);
    }
    XDestroyImage(image);
    return result;
}

QList<XScreen::Client> XScreen::clients() {
    QList<Client> result;
    Display *d = dpy(m_display);
    const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // The length counts 32-bit items, so at most 4096 windows are read. A root window without the
    // property gives Success with null data, hence the second test.
    if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) != Success ||
        !data)
        return result;
    // Xlib hands out 32-bit properties as an array of C longs, 8 bytes each on 64-bit Linux, so a
    // uint32_t pointer would misread them.
    const auto *windows = reinterpret_cast<const unsigned long *>(data);
    for (unsigned long i = 0; i < count; ++i) {
        Client c{windows[i], 0, {}, {}, false};
        unsigned char *pid = nullptr;
        unsigned long n;
        if (XGetWindowProperty(d, c.window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &pid) == Success &&
            pid) {
            // The pointer can be non-null with no items in it; pid then stays 0, and the buffer
            // still has to be freed.
            if (n)
                c.pid = qint64(*reinterpret_cast<const unsigned long *>(pid));
            XFree(pid);
        }
        XClassHint hint{};
        if (XGetClassHint(d, c.window, &hint)) {
            c.wmClass = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(d, c.window, &attributes)) {
            int x = 0, y = 0;
            Window child;
            // The attributes give a position relative to the parent, which is often the window
            // manager's frame, so the window's own origin is translated to root coordinates.
            XTranslateCoordinates(d, c.window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            c.rect = QRect(x, y, attributes.width, attributes.height);
            c.viewable = attributes.map_state == IsViewable;
        }
        // A window that vanished meanwhile is still listed, with the defaults for whatever could
        // not be read: pid 0, empty class, null rect, not viewable.
        result.append(c);
    }
    XFree(data);
    return result;
}

ScreenWatch::ScreenWatch(std::function<bool(XScreen &)> look) : m_look(std::move(look)) {
    // Started in the body, once the members the lambda uses are initialized. The destructor joins
    // before they are destroyed.
    m_thread = std::thread([this] {
        XScreen screen;
        while (!m_stop.load() && screen.isOpen()) {
            const qint64 at = monotonicNs();
            if (m_look(screen)) {
                m_seenAt.store(at);
                return;
            }
        }
    });
}

ScreenWatch::~ScreenWatch() {
    stop();
}

void ScreenWatch::stop() {
    // The flag is read between calls of the callback, so stop() waits for a running one to return.
    // Calling it again is harmless: the thread is no longer joinable.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace bench

#include <cstdio>

namespace bench {
void tableRow(const QString &figure, double value, double baseline, const QString &unit,
              const QString &baselineName, double target) {
    const bool valid = value > 0 && baseline > 0;
    const double ratio = valid ? value / baseline : 0;
    // The verdict uses the unrounded ratio: 11.04 against 10 with target 1.10 prints 1.10 but
    // "no". A value or baseline of zero or less prints dashes for both.
    const QString row =
        QStringLiteral("ROW | %1 | %2 %3 | %4 %3 (%5) | %6 | ≤ %7 | %8 |")
            .arg(figure, QString::number(value, 'f', 1), unit, QString::number(baseline, 'f', 1),
                 baselineName, valid ? QString::number(ratio, 'f', 2) : QStringLiteral("—"),
                 QString::number(target, 'f', 2),
                 !valid            ? QStringLiteral("—")
                 : ratio <= target ? QStringLiteral("yes")
                                   : QStringLiteral("no"));
    std::printf("%s\n", row.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace bench
