#pragma once

// What the slide-show benchmark and soak share: pictures that say which one they are, a watcher
// that reads which picture a web view has painted, samples of the resident memory of this process
// and its engine processes, and a probe of the event loop's delay.

#include "Median.h"
#include "RenderedFrames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class QQuickWidget;
class QWebEngineView;

namespace bench {

// A picture of `size` whose middle carries `index` (0 to 16383) as black and white blocks, with
// a white band along the bottom, which is decoded last, so a partly painted picture does not
// count. `noisy` fills the rest with grain, which makes a JPEG as heavy to decode as a photo.
QImage codedPicture(QSize size, int index, bool noisy);

// The index a view's frame shows of pictures of `pictureSize`, fitted into the frame the way the
// engine shows a lone picture (centred, shrunk to fit, never enlarged); -1 when the frame shows
// no whole coded picture.
int readPicture(const QImage &frame, QSize pictureSize);

// Reads every frame a web view renders and records when a picture first appears in it.
class PaintWatcher : public QObject {
    Q_OBJECT
public:
    PaintWatcher(QWebEngineView *view, QSize pictureSize, const QElapsedTimer &clock,
                 QObject *parent = nullptr);

    struct Paint {
        int index;
        qint64 nsec; // on the shared clock
    };
    const QList<Paint> &paints() const { return m_paints; }
    void clear() { m_paints.clear(); }
    int shown() const { return m_shown; }
    // Reads each frame as it is rendered while active (the default).
    void setActive(bool active) { m_active = active; }
    // The picture in the current frame, read now.
    int readNow();
    // Milliseconds spent reading frames so far.
    double readingMs() const { return m_readingNs / 1e6; }

signals:
    void painted(int index);

private:
    void readRendered();

    QSize m_pictureSize;
    const QElapsedTimer &m_clock;
    bool m_active = true;
    int m_shown = -1;
    qint64 m_readingNs = 0;
    QList<Paint> m_paints;
    RenderedFrames m_frames; // last: its hook reads the members above
};

// Resident memory (RSS and proportional share, PSS) of a process and all its descendants.
struct Memory {
    qint64 rssKiB = 0;
    qint64 pssKiB = 0;
    // The part of the PSS that is the processes' own data (anonymous and shared memory), not
    // pages of files: those are shared with every other process mapping the same libraries, so
    // on a busy machine their share moves with whatever else runs.
    qint64 dataKiB = 0;
    int processes = 0;
};
Memory memoryOfTree(qint64 rootPid);
// The memory of that tree with each physical page counted once, in KiB: what its summed PSS is
// when nothing outside the tree maps the same files. Summed PSS shares a library's pages with
// every other process mapping them, so on a busy machine it moves with what else runs. -1 when
// the system keeps the page frames from this process.
qint64 footprintOfTree(qint64 rootPid);
// One line per process of that tree: its kind (the engine's --type, or its name), PSS and its
// anonymous, file and shared-memory parts, in KiB; where the memory of a figure sits.
QStringList describeTree(qint64 rootPid);

// Measures how late a timer of `periodMs` fires again and again: the event loop's delay, which
// is what a user's click or key waits at most before the program looks at it.
class LoopProbe : public QObject {
    Q_OBJECT
public:
    explicit LoopProbe(int periodMs = 10);
    void reset() { m_delaysUs.clear(); }
    // Percentile 0..100 of the delays since the last reset, in milliseconds.
    double percentileMs(double p) const;
    double maxMs() const;
    int samples() const { return int(m_delaysUs.size()); }

private:
    void arm();

    int m_periodMs;
    QTimer m_timer;
    QElapsedTimer m_since;
    std::vector<qint64> m_delaysUs;
};

using ::median;

// The median, 0 for none.
inline double medianOrZero(std::vector<double> v) {
    return v.empty() ? 0 : median(std::move(v));
}

// Milliseconds on the system's clock, which a page's performance.timeOrigin + now() also is.
double wallMs();

// A stage of the way to the screen: stamped by the program, or by a page as a console message
// "stage <name> <ms>" (`picture` -1 there).
struct Stamp {
    double ms;
    QByteArray stage;
    int picture = -1;
};

// From here on the pages' stamps go into `into` (other messages as before); nullptr stops it.
void collectStamps(std::vector<Stamp> *into);

// Runs the event loop for `ms`; unlike QTest::qWait it never sleeps between events, so timers
// keep their precision meanwhile.
void pause(int ms);

// Waits for `done`, running the event loop, at most `timeoutMs`.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

} // namespace bench
