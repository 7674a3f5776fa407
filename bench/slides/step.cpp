// Slide step: 40 JPEG pictures of 1920 x 1080, shown one after another by the real slide show at
// the shortest interval at which every one of them is painted, against (a) a bare web view of the
// same size loading the same files one after another: driven by a plain timer at its own
// shortest such interval, and also loading each file as soon as the one before is painted; and
// (b) feh cycling the same files in a window of the viewer's size (feh -D 0.001 --on-last-slide
// quit --scale-down); all in the same run, every trial on files new to all of them. Paints
// are read from the frames the views render, the same way for the show and the bare view.
//
// Usage: tests/with-display build/bench/slides/bench_slides_step [rounds]
#include "Forms.h"
#include "Harness.h"
#include "Index.h"
#include "Main.h"
#include "Program.h"
#include "ShowSlide.h"
#include "TApplication.h"
#include "TWebBrowser.h"
#include "XScreen.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace {
const QSize PictureSize(1920, 1080);
constexpr int Pictures = 40;

class Step {
public:
    explicit Step(int rounds) : m_rounds(rounds) {}
    int run();

private:
    bool writePictures();
    // Milliseconds per picture for the bare view, one round; -1 when a picture never came.
    double bareRound(QWebEngineView &view, bench::PaintWatcher &watcher);
    struct Trial {
        bool allPainted;
        int painted;
        double msPerStep;
        double readingMsPerStep = 0; // of it, reading the frames
    };
    Trial showAt(int intervalMs);
    Trial bareAt(QWebEngineView &view, bench::PaintWatcher &watcher, int intervalMs);
    Trial trialResult(const bench::PaintWatcher &watcher, qint64 start, double readingBefore) const;
    // The shortest interval at which `at` paints every picture in each of `m_rounds` trials,
    // searched from `hint`; its last trial in `best`. 0 when none up to 2 s does.
    int shortest(const char *name, const std::function<Trial(int)> &at, int hint, Trial *best);
    // Seconds feh takes for the pictures (`count` of them); -1 when it failed.
    double fehRun(int count);

    QString master(int i) const { return m_dir.filePath(QStringLiteral("p%1.jpg").arg(i)); }
    // Picture i of the current set: each trial gets files new to the engine and to feh.
    QString file(int i) const {
        return m_dir.filePath(QStringLiteral("g%1-p%2.jpg").arg(m_set).arg(i));
    }
    void newFiles();
    QList<QByteArray> entries() const;

    int m_set = 0;
    QRect m_viewRect; // the viewer's client area on the screen

    int m_rounds;
    QTemporaryDir m_dir;
    QElapsedTimer m_clock;
    bench::PaintWatcher *m_show = nullptr;
};

bool Step::writePictures() {
    for (int i = 0; i < Pictures; ++i)
        if (!bench::codedPicture(PictureSize, i, true).save(master(i), "JPEG", 90))
            return false;
    return true;
}

void Step::newFiles() {
    for (int i = 0; i < Pictures; ++i)
        QFile::remove(file(i));
    ++m_set;
    for (int i = 0; i < Pictures; ++i)
        QFile::copy(master(i), file(i));
}

QList<QByteArray> Step::entries() const {
    QList<QByteArray> list;
    for (int i = 0; i < Pictures; ++i)
        list << QFile::encodeName(file(i));
    return list;
}

double Step::bareRound(QWebEngineView &view, bench::PaintWatcher &watcher) {
    newFiles();
    view.load(QUrl(QStringLiteral("about:blank")));
    bench::waitFor([&] { return watcher.readNow() < 0; }, 5000);
    bench::pause(300);
    watcher.clear();
    int next = 0;
    const qint64 start = m_clock.nsecsElapsed();
    QMetaObject::Connection chain =
        QObject::connect(&watcher, &bench::PaintWatcher::painted, &view, [&](int index) {
            if (index == next - 1 && next < Pictures)
                view.load(QUrl::fromLocalFile(file(next++)));
        });
    view.load(QUrl::fromLocalFile(file(next++)));
    const bool done = bench::waitFor(
        [&] {
            return !watcher.paints().isEmpty() && watcher.paints().back().index == Pictures - 1;
        },
        60000);
    QObject::disconnect(chain);
    if (!done)
        return -1;
    return (watcher.paints().back().nsec - start) / 1e6 / Pictures;
}

Step::Trial Step::trialResult(const bench::PaintWatcher &watcher, qint64 start,
                              double readingBefore) const {
    std::set<int> painted;
    for (const bench::PaintWatcher::Paint &p : watcher.paints())
        painted.insert(p.index);
    const bool all = int(painted.size()) == Pictures - 1 && !painted.count(0);
    const bool last = !watcher.paints().isEmpty() && watcher.paints().back().index == Pictures - 1;
    const double ms = last ? (watcher.paints().back().nsec - start) / 1e6 / (Pictures - 1) : 0;
    return {all, int(painted.size()), ms, (watcher.readingMs() - readingBefore) / (Pictures - 1)};
}

Step::Trial Step::showAt(int intervalMs) {
    TListBox *list = Form2->ListBox1;
    newFiles();
    list->Clear();
    list->appendMany(entries());
    list->select(0);
    Form2->ListBox1Click();
    if (!bench::waitFor([&] { return m_show->shown() == 0; }, 10000))
        return {false, 0, 0};
    bench::pause(200);
    m_show->clear();
    TSpinEdit *field = Form3->SpinEdit1;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QString::number(intervalMs));
    const double reading = m_show->readingMs();
    const qint64 start = m_clock.nsecsElapsed();
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    bench::waitFor([&] { return list->ItemIndex() == Pictures - 1; }, 60000);
    bench::waitFor([&] { return m_show->shown() == Pictures - 1; }, 3000);
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    return trialResult(*m_show, start, reading);
}

Step::Trial Step::bareAt(QWebEngineView &view, bench::PaintWatcher &watcher, int intervalMs) {
    newFiles();
    view.load(QUrl::fromLocalFile(file(0)));
    if (!bench::waitFor([&] { return watcher.shown() == 0; }, 10000))
        return {false, 0, 0};
    bench::pause(200);
    watcher.clear();
    int next = 1;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &view, [&] {
        if (next < Pictures)
            view.load(QUrl::fromLocalFile(file(next++)));
    });
    const double reading = watcher.readingMs();
    const qint64 start = m_clock.nsecsElapsed();
    timer.start(intervalMs);
    bench::waitFor([&] { return next == Pictures; }, 60000);
    bench::waitFor([&] { return watcher.shown() == Pictures - 1; }, 3000);
    timer.stop();
    return trialResult(watcher, start, reading);
}

int Step::shortest(const char *name, const std::function<Trial(int)> &at, int hint, Trial *best) {
    auto passes = [&](int interval, Trial *last) {
        for (int r = 0; r < m_rounds; ++r) {
            *last = at(interval);
            std::printf("  %s at %3d ms: %2d of %d painted, %.1f ms per step\n", name, interval,
                        last->painted, Pictures - 1, last->msPerStep);
            if (!last->allPainted)
                return false;
        }
        return true;
    };
    int hi = qMax(1, hint);
    while (!passes(hi, best)) {
        hi = int(std::ceil(hi * 1.25)) + 1;
        if (hi > 2000)
            return 0;
    }
    int lo = 0; // an interval of 0 gives no step at all
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        Trial trial{};
        if (passes(mid, &trial)) {
            hi = mid;
            *best = trial;
        } else {
            lo = mid;
        }
    }
    return hi;
}

double Step::fehRun(int count) {
    newFiles();
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << file(i);
    QProcess feh;
    // In a window of the viewer's size and place, shrinking as the viewer does.
    QStringList args{QStringLiteral("-D"),
                     QStringLiteral("0.001"),
                     QStringLiteral("--on-last-slide"),
                     QStringLiteral("quit"),
                     QStringLiteral("--scale-down"),
                     QStringLiteral("--geometry"),
                     QStringLiteral("%1x%2+%3+%4")
                         .arg(m_viewRect.width())
                         .arg(m_viewRect.height())
                         .arg(m_viewRect.x())
                         .arg(m_viewRect.y())};
    QElapsedTimer took;
    took.start();
    feh.start(QStringLiteral("feh"), args + files);
    if (!feh.waitForFinished(120000) || feh.exitStatus() != QProcess::NormalExit ||
        feh.exitCode() != 0)
        return -1;
    return took.nsecsElapsed() / 1e9;
}

int Step::run() {
    m_clock.start();
    if (!m_dir.isValid() || !writePictures()) {
        std::fprintf(stderr, "cannot write the pictures\n");
        return 1;
    }
    qint64 bytes = 0;
    for (int i = 0; i < Pictures; ++i)
        bytes += QFileInfo(master(i)).size();
    std::printf("%d JPEG pictures of %dx%d, %.0f KiB each on average\n", Pictures,
                PictureSize.width(), PictureSize.height(), bytes / 1024.0 / Pictures);

    // (a) A bare view of the viewer's size, in a window of its own, with a private profile.
    const QWidget *viewer = Form1->WebBrowser1->view();
    const QSize viewSize = viewer->size();
    m_viewRect = QRect(viewer->mapToGlobal(QPoint(0, 0)), viewSize);
    std::vector<double> bare;
    double bareReadingMsPerPicture = 0;
    int bareInterval = 0;
    Trial bareTimed{};
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("bare view"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWebEngineProfile profile;
        auto *view = new QWebEngineView(&window);
        auto *page = new QWebEnginePage(&profile, view);
        view->setPage(page);
        layout->addWidget(view);
        window.resize(viewSize);
        window.move(Form1->geometry().topLeft());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        bench::PaintWatcher watcher(view, PictureSize, m_clock);
        bareRound(*view, watcher); // warm-up: the engine's first pages are slow
        const double readingBefore = watcher.readingMs();
        for (int r = 0; r < m_rounds; ++r) {
            const double ms = bareRound(*view, watcher);
            if (ms < 0) {
                std::printf("bare view: a picture was never painted\n");
                return 1;
            }
            bare.push_back(ms);
        }
        bareReadingMsPerPicture = (watcher.readingMs() - readingBefore) / m_rounds / Pictures;
        bareInterval = shortest(
            "bare view", [&](int ms) { return bareAt(*view, watcher, ms); },
            int(bench::median(bare)), &bareTimed);
        delete view;
    }
    const double bareMs = bench::median(bare);
    if (!bareInterval) {
        std::printf("bare view: no interval paints every picture\n");
        return 1;
    }
    std::printf("bare view: every picture painted down to an interval of %d ms, %.1f ms per step; "
                "%.1f ms per picture loading each after the one before is painted (reading "
                "frames %.2f ms of it)\n",
                bareInterval, bareTimed.msPerStep, bareMs, bareReadingMsPerPicture);

    // The real show: the playlist in the Index window, the slides window's field and button.
    m_show = new bench::PaintWatcher(Form1->WebBrowser1->view(), PictureSize, m_clock, Form1);
    Form2->N6->trigger();
    if (!QTest::qWaitForWindowExposed(Form3))
        return 1;
    showAt(int(std::ceil(bareMs))); // warm-up

    Trial best{};
    const int interval = shortest(
        "show", [&](int ms) { return showAt(ms); }, bareInterval, &best);
    if (!interval) {
        std::printf("show: no interval paints every picture\n");
        return 1;
    }
    std::printf("show: every picture painted down to an interval of %d ms, %.1f ms per step\n",
                interval, best.msPerStep);

    // (b) feh, the same files; once with one file for its start-up.
    std::vector<double> fehAll, fehOne;
    if (QStandardPaths::findExecutable(QStringLiteral("feh")).isEmpty()) {
        std::printf("feh: not installed\n");
    } else {
        for (int r = 0; r < m_rounds; ++r) {
            const double all = fehRun(Pictures), one = fehRun(1);
            if (all < 0 || one < 0) {
                std::printf("feh: failed to run\n");
                fehAll.clear();
                break;
            }
            fehAll.push_back(all);
            fehOne.push_back(one);
        }
    }
    const double fehSeconds = bench::median(fehAll), fehStart = bench::median(fehOne);
    const double fehMs = fehSeconds * 1000 / Pictures;
    const double fehNoStartMs = (fehSeconds - fehStart) * 1000 / (Pictures - 1);

    // Reading the frames delays the engine's frames and feh's not: kept out of both engine figures.
    const double showNet = best.msPerStep - best.readingMsPerStep;
    const double bareNet = bareTimed.msPerStep - bareTimed.readingMsPerStep;
    std::printf("\n%-44s %10s %10s %10s\n", "per picture", "ms", "reading", "show/this");
    std::printf("%-44s %10.1f %10.2f %10s\n", "slide show (real program, shortest interval)",
                best.msPerStep, best.readingMsPerStep, "");
    std::printf("%-44s %10.1f %10.2f %10.2f\n", "bare web view, plain timer, shortest interval",
                bareTimed.msPerStep, bareTimed.readingMsPerStep, showNet / bareNet);
    std::printf("%-44s %10.1f %10s %10.2f\n", "bare web view, each load after the last paint",
                bareMs, "", best.msPerStep / bareMs);
    if (!fehAll.empty()) {
        std::printf("%-44s %10.1f %10s %10.2f\n", "feh -D 0.001, whole run / 40", fehMs, "",
                    showNet / fehMs);
        std::printf("%-44s %10.1f %10s %10.2f\n", "feh, start-up (one picture) taken off",
                    fehNoStartMs, "", showNet / fehNoStartMs);
    }
    bench::tableRow(QStringLiteral("slide step, 1920×1080 JPEGs, every picture painted"), showNet,
                    bareNet, QStringLiteral("ms"), QStringLiteral("bare web view"), 1.10);
    bench::tableRow(QStringLiteral("slide step, 1920×1080 JPEGs, every picture painted"), showNet,
                    fehAll.empty() ? 0 : fehNoStartMs, QStringLiteral("ms"),
                    QStringLiteral("feh -D, viewer's size, start-up off"), 1.0);
    std::printf("targets: show/bare <= 1.10, show/feh <= 1.00\n");
    return 0;
}
} // namespace

int main(int argc, char **argv) {
    // Software drawing under Xvfb, unless the caller chose otherwise.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return Program::run(argc, argv, [&] {
        Step step(rounds);
        return step.run();
    });
}
