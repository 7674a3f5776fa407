/*
 * Makes test pictures that carry a number, reads that number back from pixels, and measures the
 * memory of a process tree and the delays of the event loop. Drawing and reading use the same
 * codeOf and cellOf, so a change of layout reaches both. PaintWatcher applies the reading to a web
 * view's rendered frames and announces a number when it differs from the last one. The memory
 * functions walk the tree that treeOf rebuilds from /proc at each call. Stage stamps arrive
 * through a message handler that collectStamps installs and removes, with the target vector shared
 * between them as file-wide state.
 */
#include "Harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtAlgorithms>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {
// Eight columns by two rows give 16 cells, which have to hold the 14 index bits and the two check
// bits.
constexpr int Columns = 8;
constexpr int Rows = 2;
constexpr int IndexBits = 14;

// Index bits, then two check bits: the number of set index bits, modulo 4.
quint32 codeOf(int index) {
    // Keeps indices from 0 to 16383; higher bits are cut off. Index 11 has three bits set, so its
    // check value is 3 and its code 11 + 3 * 16384 = 49163.
    const quint32 i = quint32(index) & ((1u << IndexBits) - 1);
    return i | (quint32(qPopulationCount(i) & 3) << IndexBits);
}

// Where cell (column, row) of the code lies, as fractions of the picture.
QRectF cellOf(int column, int row) {
    // The cells fill the picture from 0.1 to 0.9 across and from 0.3 to 0.7 down, clear of the
    // band at the bottom.
    return QRectF(0.1 + column * 0.1, 0.3 + row * 0.2, 0.1, 0.2);
}

// A white band reaching the lower edge. Where a picture is painted from the top down, it shows
// last and so tells that the picture is whole.
const QRectF BottomBand(0.1, 0.85, 0.8, 0.15);

// Mean grey of the 3 x 3 pixels around `at`; -1 outside the frame.
int greyAround(const QImage &frame, QPointF at) {
    // Averaging evens out scaling and compression noise. Near an edge the mean is of the pixels
    // inside the frame.
    const int cx = int(std::lround(at.x())), cy = int(std::lround(at.y()));
    int sum = 0, n = 0;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
            if (frame.valid(x, y)) {
                sum += qGray(frame.pixel(x, y));
                ++n;
            }
    return n ? sum / n : -1;
}
} // namespace

// Repeatable: the grain is seeded from the index, so the same arguments give the same pixels.
// Without `noisy` the ground is a flat 128 with the tint.
QImage codedPicture(QSize size, int index, bool noisy) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator grain(quint32(index) * 2654435761u + 1);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // A gentle gradient, tinted per picture, under the grain.
            const int base = 64 + (x * 64 / size.width()) + (y * 32 / size.height());
            const int g = noisy ? base + int(grain.bounded(32)) : 128;
            line[x] = qRgb(g, qBound(0, g + (index % 7) * 4 - 12, 255), g);
        }
    }
    auto fill = [&](const QRectF &fraction, QRgb colour) {
        // The start is rounded down and the extent up, so neighbouring cells leave no gap; the
        // loops cut off what would pass the picture's edge.
        const QRect r(int(fraction.x() * size.width()), int(fraction.y() * size.height()),
                      int(std::ceil(fraction.width() * size.width())),
                      int(std::ceil(fraction.height() * size.height())));
        for (int y = r.top(); y <= r.bottom() && y < size.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < size.width(); ++x)
                image.setPixel(x, y, colour);
    };
    const quint32 code = codeOf(index);
    // Bit 0 is the top left cell; bits 0 to 7 fill the upper row and 8 to 15 the lower.
    for (int bit = 0; bit < Columns * Rows; ++bit)
        fill(cellOf(bit % Columns, bit / Columns),
             (code >> bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    fill(BottomBand, qRgb(255, 255, 255));
    return image;
}

// Returns the index, or -1 when the frame does not clearly show a whole coded picture. Expects the
// picture centred, shrunk to fit if need be and not enlarged.
int readPicture(const QImage &frame, QSize pictureSize) {
    if (frame.isNull() || pictureSize.isEmpty())
        return -1;
    // A 4000 x 3000 picture in a 1000 x 600 frame: the smallest of 1, 0.25 and 0.2 is 0.2, so it
    // shows as 800 x 600 with its left edge at 100.
    const double scale = std::min({1.0, double(frame.width()) / pictureSize.width(),
                                   double(frame.height()) / pictureSize.height()});
    const QSizeF shown(pictureSize.width() * scale, pictureSize.height() * scale);
    const QPointF origin((frame.width() - shown.width()) / 2,
                         (frame.height() - shown.height()) / 2);
    auto at = [&](double fx, double fy) {
        return origin + QPointF(fx * shown.width(), fy * shown.height());
    };
    // The band is tested before the code, so a picture still lacking its lower part is turned down
    // even if its cells can be read.
    for (double fx : {0.2, 0.5, 0.8})
        if (greyAround(frame, at(fx, BottomBand.center().y())) < 205)
            return -1;
    quint32 code = 0;
    for (int bit = 0; bit < Columns * Rows; ++bit) {
        const QPointF c = cellOf(bit % Columns, bit / Columns).center();
        const int grey = greyAround(frame, at(c.x(), c.y()));
        // A grey between the limits belongs to something else or to a picture still fading in, so
        // the whole frame is turned down rather than a bit guessed.
        if (grey > 205)
            code |= 1u << bit;
        else if (grey < 0 || grey > 50)
            return -1;
    }
    const int index = int(code & ((1u << IndexBits) - 1));
    // The check catches what the limits let through. An all-white frame passes the band test and
    // reads as index 16383, whose 14 set bits call for a check value of 2, but its check cells
    // read 3.
    return codeOf(index) == code ? index : -1;
}

PaintWatcher::PaintWatcher(QWebEngineView *view, QSize pictureSize, const QElapsedTimer &clock,
                           QObject *parent)
    : QObject(parent), m_pictureSize(pictureSize), m_clock(clock), m_frames(view, [this] {
          if (m_active)
              readRendered();
      }) {}

// For a look on demand: grabs the widget, leaves the recorded paints alone and emits nothing.
// Returns -1 without a widget or a readable picture, and adds its own cost to m_readingNs.
int PaintWatcher::readNow() {
    m_frames.hook();
    QQuickWidget *widget = m_frames.widget();
    if (!widget)
        return -1;
    const qint64 start = m_clock.nsecsElapsed();
    const int index = readPicture(widget->grabFramebuffer(), m_pictureSize);
    m_readingNs += m_clock.nsecsElapsed() - start;
    return index;
}

// Runs for a rendered frame while the watcher is active. The frame is read by the way that suits
// the renderer, and a new index is recorded with the time at which the reading began, so the cost
// of reading is not in it.
void PaintWatcher::readRendered() {
    const qint64 start = m_clock.nsecsElapsed();
    QQuickWidget *widget = m_frames.widget();
    QQuickWindow *window = widget->quickWindow();
    QImage frame;
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        // Drawn on the processor: the frame just rendered is the widget's image, and painting
        // the widget copies it without rendering the scene again.
        frame = widget->grab().toImage();
    } else {
        // Inside the frame, the scene graph's OpenGL context is current with the widget's frame
        // buffer bound: reading it back here costs a tenth of a millisecond, where grabbing the
        // widget would render the whole scene once more.
        window->beginExternalCommands();
        if (QOpenGLContext *context = QOpenGLContext::currentContext()) {
            // Sized in device pixels, as the frame buffer is. Four bytes a pixel match what
            // glReadPixels writes, so its rows fit the image's without padding.
            frame =
                QImage(widget->size() * widget->devicePixelRatio(), QImage::Format_RGBA8888);
            context->functions()->glReadPixels(0, 0, frame.width(), frame.height(), GL_RGBA,
                                               GL_UNSIGNED_BYTE, frame.bits());
        }
        window->endExternalCommands();
        // OpenGL counts rows from the bottom.
        frame.mirror();
    }
    // Also reached when no OpenGL context was current. Ends the process, since without frames
    // there would be no paint times at all.
    if (frame.isNull()) {
        std::fprintf(stderr, "frames cannot be read\n");
        std::exit(1);
    }
    const int index = readPicture(frame, m_pictureSize);
    m_readingNs += m_clock.nsecsElapsed() - start;
    // A further frame of the same picture is no new paint. Showing A, B and then A again records
    // three paints, as the comparison is with the last one alone.
    if (index < 0 || index == m_shown)
        return;
    m_shown = index;
    m_paints.append({index, start});
    // Not from inside the frame: a handler may well start the next page.
    QMetaObject::invokeMethod(
        this, [this, index] { emit painted(index); }, Qt::QueuedConnection);
}

namespace {
// Takes the parent of each process from /proc and keeps those whose line of parents leads to the
// root, the root included.
std::vector<qint64> treeOf(qint64 rootPid) {
    std::map<qint64, qint64> parentOf;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : pids) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may end between the listing and this read; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name may hold blanks and parentheses: the fields follow the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // After the ')' come the state and then the parent: "123 (a b) S 45 ..." gives "S" and
        // "45".
        if (fields.size() > 1)
            parentOf[pid] = fields[1].toLongLong();
    }
    auto inTree = [&](qint64 pid) {
        // Stops at process 1, at an unknown parent or after 64 steps. The limit also ends a
        // circle, which could arise as the processes are read at different moments.
        for (int depth = 0; pid > 1 && depth < 64; ++depth) {
            if (pid == rootPid)
                return true;
            auto it = parentOf.find(pid);
            if (it == parentOf.end())
                return false;
            pid = it->second;
        }
        return false;
    };
    std::vector<qint64> tree;
    for (const auto &[pid, parent] : parentOf) {
        Q_UNUSED(parent);
        if (inTree(pid))
            tree.push_back(pid);
    }
    return tree;
}

// Callers put a line break before the name, so "\nPss:" does not match inside "SwapPss:". A
// missing field counts as 0.
qint64 kiB(const QByteArray &text, const char *key) {
    const int at = text.indexOf(key);
    if (at < 0)
        return 0;
    return text.mid(at + int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
}
} // namespace

// Sums over the processes that can be read. PSS divides a shared page among its users, so its sum
// is fair, while the RSS sum counts such a page once per process.
Memory memoryOfTree(qint64 rootPid) {
    Memory total;
    for (const qint64 pid : treeOf(rootPid)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = rollup.readAll();
        total.rssKiB += kiB(text, "\nRss:");
        total.pssKiB += kiB(text, "\nPss:");
        // Leaves out the pages of mapped files, such as libraries.
        total.dataKiB += kiB(text, "\nPss_Anon:") + kiB(text, "\nPss_Shmem:");
        ++total.processes;
    }
    return total;
}

// Gathers the physical frame numbers behind the pages of the whole tree and counts the distinct
// ones, so a page shared by several processes is counted once. Returns KiB, or -1 when the kernel
// hides the numbers.
qint64 footprintOfTree(qint64 rootPid) {
    const quint64 pageSize = quint64(sysconf(_SC_PAGESIZE));
    std::vector<quint64> frames;
    std::vector<quint64> entries(4096);
    for (const qint64 pid : treeOf(rootPid)) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        const int pagemap =
            ::open(qPrintable(QStringLiteral("/proc/%1/pagemap").arg(pid)), O_RDONLY);
        if (pagemap < 0 || !maps.open(QIODevice::ReadOnly)) {
            if (pagemap >= 0)
                ::close(pagemap);
            continue;
        }
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // Reserved address space without access holds no pages.
            if (fields.size() < 2 || fields[1].startsWith("---"))
                continue;
            const QList<QByteArray> range = fields[0].split('-');
            // The pagemap file has eight bytes per page. With pages of 4096 bytes, the range
            // 5000-8000 (hexadecimal) is pages 5 to 7, read from offset 40.
            quint64 page = range.value(0).toULongLong(nullptr, 16) / pageSize;
            const quint64 end = range.value(1).toULongLong(nullptr, 16) / pageSize;
            while (page < end) {
                const quint64 n = std::min<quint64>(entries.size(), end - page);
                const ssize_t got = pread(pagemap, entries.data(), n * 8, off_t(page * 8));
                // Gives up this mapping alone; the next line of the list is still read.
                if (got <= 0)
                    break;
                for (ssize_t i = 0; i < got / 8; ++i)
                    if (entries[size_t(i)] >> 63) // present
                        frames.push_back(entries[size_t(i)] & ((quint64(1) << 55) - 1));
                // Goes on by what was really read, so a short read leaves no hole.
                page += quint64(got / 8);
            }
        }
        ::close(pagemap);
    }
    // unique() drops neighbours alone, so equal frames have to be brought together first.
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (!frames.empty() && frames.front() == 0 && frames.size() == 1)
        return -1; // frame numbers hidden: all read as 0
    return qint64(frames.size() * pageSize / 1024);
}

QStringList describeTree(qint64 rootPid) {
    QStringList lines;
    for (const qint64 pid : treeOf(rootPid)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = rollup.readAll();
        // The engine's processes write their arguments over their command line, blank-separated.
        const QList<QByteArray> args = cmdline.readAll().replace('\0', ' ').split(' ');
        // Starts as the program's file name. A --type argument replaces it and a sub-type is added
        // to it, which relies on the type coming first.
        QString kind = QString::fromLocal8Bit(args.value(0).split('/').last());
        for (const QByteArray &arg : args)
            if (arg.startsWith("--type="))
                kind = QString::fromLatin1(arg.mid(7));
            else if (arg.startsWith("--utility-sub-type="))
                kind += QLatin1Char(' ') + QString::fromLatin1(arg.mid(19));
        lines << QStringLiteral("%1 %2: PSS %3 (anon %4, file %5, shmem %6)")
                     .arg(pid)
                     .arg(kind)
                     .arg(kiB(text, "\nPss:"))
                     .arg(kiB(text, "\nPss_Anon:"))
                     .arg(kiB(text, "\nPss_File:"))
                     .arg(kiB(text, "\nPss_Shmem:"));
    }
    return lines;
}

// Measures how late the event loop serves a timer. Being single-shot, it is started anew after
// each reading, so one long delay gives one large value and does not shift those after it.
LoopProbe::LoopProbe(int periodMs) : m_periodMs(periodMs) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // With a period of 10 ms, a timeout after 13.2 ms is recorded as 3200 microseconds; one
        // that comes early counts as 0.
        m_delaysUs.push_back(
            std::max<qint64>(0, m_since.nsecsElapsed() / 1000 - m_periodMs * 1000));
        arm();
    });
    arm();
}

void LoopProbe::arm() {
    m_since.start();
    m_timer.start(m_periodMs);
}

double LoopProbe::percentileMs(double p) const {
    if (m_delaysUs.empty())
        return 0;
    std::vector<qint64> sorted = m_delaysUs;
    std::sort(sorted.begin(), sorted.end());
    // With 200 values, 50 picks index 100. 100 would give index 200, past the end, and is held to
    // 199.
    const size_t at = std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())));
    return sorted[at] / 1000.0;
}

double LoopProbe::maxMs() const {
    return m_delaysUs.empty() ? 0
                              : *std::max_element(m_delaysUs.begin(), m_delaysUs.end()) / 1000.0;
}

// Runs an event loop for the time, so timers, painting and page loading go on, which a plain sleep
// would hold up.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    if (done())
        return true;
    // A nested loop that sleeps until something happens; a light poll looks at `done`.
    QEventLoop loop;
    QElapsedTimer waited;
    waited.start();
    bool met = false;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Asked before the time limit is looked at, so a condition met at the last poll still
        // counts as met.
        met = done();
        if (met || waited.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return met;
}

// The system's clock in milliseconds since 1970, comparable with times taken in other processes.
// It can jump when the clock is set.
double wallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {
// Null while nothing is collected. The vector belongs to the caller and has to outlive the
// collecting.
std::vector<Stamp> *stamps = nullptr;
QtMessageHandler previousHandler = nullptr;

// Takes messages of the category "js" such as "stage load 1234.5", storing the time and the name.
// One with another number of parts is dropped; messages that are not stages go to the handler
// before.
void catchStamps(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (stamps && qstrcmp(context.category, "js") == 0 && message.startsWith("stage ")) {
        const QStringList parts = message.split(QLatin1Char(' '));
        if (parts.size() == 3)
            stamps->push_back({parts[2].toDouble(), parts[1].toUtf8()});
        return;
    }
    previousHandler(type, context, message);
}
} // namespace

void collectStamps(std::vector<Stamp> *into) {
    // Installed when collecting begins and not when the vector is merely exchanged. A second
    // installing would make the handler its own predecessor, and passing a message on would then
    // call itself without end.
    if (into && !stamps)
        previousHandler = qInstallMessageHandler(catchStamps);
    else if (!into && stamps)
        qInstallMessageHandler(previousHandler);
    stamps = into;
}

} // namespace bench
