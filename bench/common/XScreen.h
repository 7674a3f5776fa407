#pragma once

// What benchmarks read from the X server itself: the pixels on the screen and the clients the
// window manager lists, through a connection of their own, so they can be read from a thread
// while the program under test runs its event loop.

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

namespace bench {

// Nanoseconds on the system's monotonic clock, the same in every process.
qint64 monotonicNs();

class XScreen {
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen &) = delete;
    XScreen &operator=(const XScreen &) = delete;
    bool isOpen() const { return m_display != nullptr; }

    // The screen's pixels in `rect` (root coordinates), clipped to the screen.
    QImage grab(const QRect &rect);
    QSize size() const;

    struct Client {
        unsigned long window;
        qint64 pid;
        QString wmClass;
        QRect rect; // client area in root coordinates
        bool viewable;
    };
    // The windows the window manager manages (_NET_CLIENT_LIST).
    QList<Client> clients();

private:
    void *m_display = nullptr;
};

// Reads the screen again and again on a thread of its own until `seen` holds for what it reads,
// and keeps the time of that read (monotonic nanoseconds, taken before the read).
class ScreenWatch {
public:
    // `look` reads what it needs from the screen and says whether the awaited state is there.
    explicit ScreenWatch(std::function<bool(XScreen &)> look);
    ~ScreenWatch();
    // Nanoseconds of the first read that saw it; 0 while not seen.
    qint64 seenAt() const { return m_seenAt.load(); }
    void stop();

private:
    std::function<bool(XScreen &)> m_look;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_seenAt{0};
    std::thread m_thread;
};

} // namespace bench

namespace bench {
// Prints one row of the summary table that scripts/bench gathers: the figure, the program's
// value, the baseline's, their ratio and whether it meets `target` (the largest ratio allowed).
void tableRow(const QString &figure, double value, double baseline, const QString &unit,
              const QString &baselineName, double target);
} // namespace bench
