// Selection to picture on screen: the arrow key in the playlist moves to a JPEG photograph, and the
// time runs until the whole picture is on the screen (read from the X server). Against, in the same
// run: feh opening the same kind of file in a window of the viewer's size (from its start, so its
// start-up counts against it), and a bare web view loading the file itself (what the engine alone
// does). Each trial uses a file new to all of them. Also the peak memory while the largest
// picture shows, and the memory once a small picture has followed it, against the program's idle
// memory. The program also moving on to the picture from another photograph, as in a list.
// Usage: bench_picture [trials [memory]]   (memory: the memory figures alone)
#include "Forms.h"
#include "Harness.h"
#include "Index.h"
#include "Main.h"
#include "Options.h"
#include "Program.h"
#include "TApplication.h"
#include "TListBox.h"
#include "TRadioGroup.h"
#include "TWebBrowser.h"
#include "XScreen.h"

#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

namespace {

// One test picture. The index is coded into the pixels, names the master file and is the number
// readPicture has to return, so two pictures sharing an index would overwrite each other's master
// and be taken for one another on the screen.
struct Size {
    QSize size;
    int index;
    double target; // the largest ratio to feh allowed
};
// The order counts: run() warms up with the first entry and takes the last, Sizes[2], for the
// memory figures, whose printed text names 8000×6000.
const Size Sizes[] = {{{1920, 1080}, 11, 1.0}, {{4000, 3000}, 12, 1.2}, {{8000, 6000}, 13, 1.5}};
// Comes before or after the other pictures and has no row of times of its own, hence the target of
// 0.
const Size Small{{640, 480}, 14, 0};

// Writes one master JPEG per size into a temporary directory, then times copies of it in the
// program, in feh and in a bare web view. The three kinds of trial share untilShown, so they are
// judged by the same pixels and the same clock.
class PictureBench {
public:
    PictureBench(int trials, bool memoryOnly) : m_trials(trials), m_memoryOnly(memoryOnly) {}
    // Returns 1 when the set-up fails, such as a master that cannot be saved or a window that does
    // not appear, and 0 once the figures are printed.
    int run();

private:
    QString master(const Size &s) const {
        return m_dir.filePath(QStringLiteral("master%1.jpg").arg(s.index));
    }
    // The counter goes up with each copy, so a name does not come back within a run and a cache
    // that goes by file name has nothing to offer. The caller removes the copy after its trial.
    QString freshCopy(const Size &s) {
        const QString name = m_dir.filePath(QStringLiteral("n%1.jpg").arg(++m_files));
        QFile::copy(master(s), name);
        return name;
    }
    // Milliseconds from `act` until `rect` of the screen shows picture `s`; -1 when it never does.
    // `peakKiB`, when given, gets the largest PSS of the tree of `pid` meanwhile.
    double untilShown(const Size &s, const std::function<QRect(bench::XScreen &)> &rect,
                      const std::function<qint64()> &act, qint64 *peakKiB = nullptr,
                      const std::function<qint64()> &pid = {});
    // From the blank page, or with `afterPicture` from another photograph (moving on in a list).
    double programTrial(const Size &s, qint64 *peakKiB = nullptr, bool afterPicture = false);
    double bareTrial(QWebEngineView &view, const Size &s);
    // With `fullScreen` feh covers the screen; otherwise its window gets the place and size in
    // m_viewRect.
    double fehTrial(const Size &s, bool fullScreen, qint64 *peakKiB = nullptr);
    // Shows entry 0 of the playlist, which therefore has to be the blank page; false when the view
    // is not black within 20 seconds.
    bool blankViewer();

    int m_trials;
    bool m_memoryOnly;
    // Holds the blank page, the masters and the copies, and deletes what is left of them when the
    // bench goes.
    QTemporaryDir m_dir;
    int m_files = 0;
    QString m_blank;
    // The viewer's page area in screen coordinates. The program's trials and feh's window
    // placement depend on it, so run() sets it before the first trial and again after the switch
    // to full screen.
    QRect m_viewRect;
};

// The watch looks at the screen while this loop keeps the program's events going or samples
// memory. The result is the time of the first sighting less the time that `act` returned.
double PictureBench::untilShown(const Size &s, const std::function<QRect(bench::XScreen &)> &rect,
                                const std::function<qint64()> &act, qint64 *peakKiB,
                                const std::function<qint64()> &pid) {
    std::atomic<qint64> started{0};
    // Set up before `act` runs, so that preparing the watch is not part of the measured time. The
    // check refuses to look while `started` is 0, which keeps what was on the screen earlier from
    // counting.
    bench::ScreenWatch watch([&](bench::XScreen &screen) {
        if (!started.load())
            return false;
        const QRect r = rect(screen);
        // An empty rectangle means that the window is not there yet, as while feh is starting.
        return !r.isEmpty() && bench::readPicture(screen.grab(r), s.size) == s.index;
    });
    // `act` reads the clock first, then acts, and returns that reading: the action's own duration
    // is part of the result.
    started.store(act());
    if (peakKiB)
        *peakKiB = 0;
    // Gives up after 60 seconds, written in nanoseconds.
    const qint64 deadline = bench::monotonicNs() + 60'000'000'000;
    while (!watch.seenAt() && bench::monotonicNs() < deadline) {
        // Sampling memory means reading /proc for a whole process tree, which takes time from the
        // program. Trials that ask for the peak are therefore run for memory, and their times are
        // dropped.
        if (peakKiB) {
            const qint64 root = pid ? pid() : qint64(QCoreApplication::applicationPid());
            *peakKiB = std::max(*peakKiB, bench::memoryOfTree(root).pssKiB);
            bench::pause(20);
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    watch.stop();
    if (!watch.seenAt())
        return -1;
    // Fifty more samples with 20 ms between them, so the peak covers at least one further second.
    if (peakKiB) // the picture may still be settling in memory
        for (int i = 0; i < 50; ++i) {
            const qint64 root = pid ? pid() : qint64(QCoreApplication::applicationPid());
            *peakKiB = std::max(*peakKiB, bench::memoryOfTree(root).pssKiB);
            bench::pause(20);
        }
    // Nanoseconds to milliseconds: a difference of 250,000,000 gives 250.
    return (watch.seenAt() - started.load()) / 1e6;
}

// Calls the click handler itself after selecting, then polls the screen until three sampled points
// are pure black. Without this a trial could begin on top of the picture before it.
bool PictureBench::blankViewer() {
    TListBox *list = Form2->ListBox1;
    list->select(0);
    Form2->ListBox1Click();
    bench::XScreen screen;
    // The blank page is black from corner to corner.
    return QTest::qWaitFor(
        [&] {
            const QImage shot = screen.grab(m_viewRect);
            // No image could be had this time; the next poll tries again.
            if (shot.isNull())
                return false;
            // Not the bottom right corner, where the Index window waits.
            for (QPoint p : {QPoint(2, 2), QPoint(shot.width() / 2, shot.height() / 2),
                             QPoint(2, shot.height() - 3)})
                if (shot.pixel(p) != qRgb(0, 0, 0))
                    return false;
            return true;
        },
        20000);
}

// Builds a playlist in the order of the steps: blank page, then the small picture if wanted, then
// the file under test. The Down key thus goes from row 0 to 1, or from row 1 to 2 with
// `afterPicture`. Returns -1 when a starting state or the picture itself does not appear.
double PictureBench::programTrial(const Size &s, qint64 *peakKiB, bool afterPicture) {
    const QString file = freshCopy(s);
    const QString before = afterPicture ? freshCopy(Small) : QString();
    TListBox *list = Form2->ListBox1;
    list->Clear();
    QList<QByteArray> entries{QFile::encodeName(m_blank), QFile::encodeName(file)};
    if (afterPicture) // the other picture as the entry before
        entries.insert(1, QFile::encodeName(before));
    list->appendMany(entries);
    if (!blankViewer())
        return -1;
    if (afterPicture) {
        list->select(1);
        Form2->ListBox1Click();
        bench::XScreen screen;
        // Waits for the small picture's pixels and not just for its selection; otherwise the step
        // would still start from the blank page.
        if (!QTest::qWaitFor(
                [&] {
                    return bench::readPicture(screen.grab(m_viewRect), Small.size) == Small.index;
                },
                20000))
            return -1;
    }
    // Lets the work left over from the page just shown run out before the clock starts.
    bench::pause(300);
    const QRect view = m_viewRect;
    const double ms = untilShown(
        s, [&](bench::XScreen &) { return view; },
        [&] {
            // Read before the key is sent, so the list's handling of the key counts too.
            const qint64 at = bench::monotonicNs();
            QTest::keyClick(list, Qt::Key_Down);
            return at;
        },
        peakKiB);
    QFile::remove(file);
    if (afterPicture)
        QFile::remove(before);
    return ms;
}

// The same course as programTrial, blank page, rest, then the file, but with the engine loading
// the JPEG directly. The rectangle comes from the view passed in, since this view has a window of
// its own.
double PictureBench::bareTrial(QWebEngineView &view, const Size &s) {
    const QString file = freshCopy(s);
    view.load(QUrl::fromLocalFile(m_blank));
    const QRect rect(view.mapToGlobal(QPoint(0, 0)), view.size());
    bench::XScreen screen;
    const bool blank = QTest::qWaitFor(
        [&] {
            // Black, and no longer the picture of the trial before (whose middle may be black).
            const QImage shot = screen.grab(rect);
            return !shot.isNull() && bench::readPicture(shot, s.size) < 0 &&
                   shot.pixel(2, 2) == qRgb(0, 0, 0) &&
                   shot.pixel(shot.width() / 2, shot.height() / 2) == qRgb(0, 0, 0);
        },
        20000);
    if (!blank)
        return -1;
    bench::pause(300);
    const double ms = untilShown(
        s, [&](bench::XScreen &) { return rect; },
        [&] {
            const qint64 at = bench::monotonicNs();
            view.load(QUrl::fromLocalFile(file));
            return at;
        });
    QFile::remove(file);
    return ms;
}

// Starts a new feh process per trial and finds its window through the X server. The window is
// closed and the copy removed before returning.
double PictureBench::fehTrial(const Size &s, bool fullScreen, qint64 *peakKiB) {
    const QString file = freshCopy(s);
    QProcess feh;
    QStringList args;
    if (fullScreen)
        args << QStringLiteral("--fullscreen");
    else
        args << QStringLiteral("--geometry")
             << QStringLiteral("%1x%2+%3+%4")
                    .arg(m_viewRect.width())
                    .arg(m_viewRect.height())
                    .arg(m_viewRect.x())
                    .arg(m_viewRect.y());
    args << QStringLiteral("--scale-down") << QStringLiteral("--image-bg")
         << QStringLiteral("black") << file;
    // Filled in by the starting step below, before untilShown lets the watch look for a window of
    // this process.
    std::atomic<qint64> pid{0};
    const double ms = untilShown(
        s,
        [&](bench::XScreen &screen) {
            // Looked up afresh at each check, since the window appears some time after the process
            // and may still be moved or resized.
            for (const bench::XScreen::Client &c : screen.clients())
                if (c.pid == pid.load() && c.viewable)
                    return c.rect;
            return QRect();
        },
        [&] {
            // Taken before the process starts, so that loading feh and opening its window are in
            // the figure.
            const qint64 at = bench::monotonicNs();
            feh.start(QStringLiteral("feh"), args);
            feh.waitForStarted();
            pid.store(feh.processId());
            return at;
        },
        peakKiB, [&] { return pid.load(); });
    // Asks feh to quit and allows it 5 seconds; a process still running after that is killed when
    // `feh` goes out of scope.
    feh.terminate();
    feh.waitForFinished(5000);
    QFile::remove(file);
    return ms;
}

// The order matters: idle memory before a picture has been shown, then the small picture, then the
// largest, and the times last. Each memory figure would otherwise include what a later step leaves
// behind.
int PictureBench::run() {
    if (!m_dir.isValid())
        return 1;
    // Without feh the benchmark still runs; the baseline handed to its rows is then 0.
    const bool haveFeh = !QStandardPaths::findExecutable(QStringLiteral("feh")).isEmpty();
    if (!haveFeh)
        std::printf("feh: not installed, no baseline\n");
    m_blank = m_dir.filePath(QStringLiteral("blank.html"));
    {
        QFile f(m_blank);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("<html><body style='margin:0;background:#000'></body></html>");
    }
    // Saved with grain, so that the decoder has detail to work on as in a photograph, where flat
    // areas would compress to very little.
    for (const Size &s : Sizes)
        if (!bench::codedPicture(s.size, s.index, true).save(master(s), "JPEG", 92))
            return 1;
    const Size &small = Small;
    if (!bench::codedPicture(small.size, small.index, true).save(master(small), "JPEG", 92))
        return 1;

    // The Index window out of the pictures' way, as the X server has it: the window keeps its
    // first place until the window manager has framed it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        const QWidget *view = Form1->WebBrowser1->view();
        const QRect viewRect(view->mapToGlobal(QPoint(0, 0)), view->size());
        bench::XScreen x;
        const bool away = QTest::qWaitFor(
            [&] {
                // Moved again at each poll, because frameGeometry() includes the frame only once
                // the window manager has added it.
                Form2->move(screen.right() - Form2->frameGeometry().width(),
                            screen.bottom() - Form2->frameGeometry().height());
                QCoreApplication::processEvents();
                // The main window belongs to the same process, so the Index window is told apart
                // by its size as well.
                for (const bench::XScreen::Client &c : x.clients())
                    if (c.pid == QCoreApplication::applicationPid() && c.viewable &&
                        c.rect.size() == Form2->size())
                        return !c.rect.intersects(viewRect);
                return false;
            },
            20000);
        if (!away) {
            std::fprintf(stderr, "the Index window stays over the viewer\n");
            return 1;
        }
    }
    // Lets the start-up work settle before the idle figure is taken.
    bench::pause(500);
    const bench::Memory idle = bench::memoryOfTree(QCoreApplication::applicationPid());
    const qint64 idleKiB = idle.pssKiB;
    auto describe = [](const char *when) {
        std::printf("memory %s: each page once %lld KiB\n", when,
                    bench::footprintOfTree(QCoreApplication::applicationPid()));
        for (const QString &line : bench::describeTree(QCoreApplication::applicationPid()))
            std::printf("  %s\n", qPrintable(line));
    };
    describe("idle");

    // The same after a small picture alone: the engine's page process then exists.
    const QWidget *startView = Form1->WebBrowser1->view();
    // Has to be known before programTrial, which looks for the blank page and the picture in this
    // rectangle.
    m_viewRect = QRect(startView->mapToGlobal(QPoint(0, 0)), startView->size());
    // Run for its effect: the small picture is left on the screen, and the time is dropped.
    programTrial(small);
    // Three seconds for the processes to give memory back before it is read.
    bench::pause(3000);
    const qint64 smallKiB = bench::memoryOfTree(QCoreApplication::applicationPid()).pssKiB;
    describe("after a small picture alone");

    // Memory first, before the bare views below leave engine processes of their own behind.
    {
        const Size &big = Sizes[2];
        qint64 programPeak = 0, fehPeak = 0;
        programTrial(big, &programPeak);
        if (haveFeh)
            fehTrial(big, false, &fehPeak);
        // KiB become MiB: 512,000 / 1024 is 500.
        bench::tableRow(QStringLiteral("peak memory (PSS, all processes) showing the "
                                       "8000×6000 JPEG"),
                        programPeak / 1024.0, fehPeak / 1024.0, QStringLiteral("MiB"),
                        QStringLiteral("feh"), 2.0);
        programTrial(small);
        bench::pause(3000);
        const bench::Memory after = bench::memoryOfTree(QCoreApplication::applicationPid());
        const qint64 afterKiB = after.pssKiB;
        describe("after the 8000×6000 JPEG and then a small picture");
        bench::tableRow(QStringLiteral("memory after the 8000×6000 JPEG and then a small picture"),
                        afterKiB / 1024.0, idleKiB / 1024.0, QStringLiteral("MiB"),
                        QStringLiteral("own idle"), 1.2);
        // A second yardstick: compared with idle, the figure also carries the engine's page
        // process, while here both sides have it.
        bench::tableRow(QStringLiteral("memory after the 8000×6000 JPEG and then a small picture"),
                        afterKiB / 1024.0, smallKiB / 1024.0, QStringLiteral("MiB"),
                        QStringLiteral("small picture alone"), 1.2);
        // The same without the pages of files, whose share moves with whatever else runs.
        bench::tableRow(QStringLiteral("memory after the 8000×6000 JPEG and then a small "
                                       "picture, the processes' own data (PSS)"),
                        after.dataKiB / 1024.0, idle.dataKiB / 1024.0, QStringLiteral("MiB"),
                        QStringLiteral("own idle, alike"), 1.2);
    }
    if (m_memoryOnly)
        return 0;
    // Takes a copy, so the vectors stay as they were and feh's can serve for two rows.
    auto median = [](std::vector<double> v) { return bench::median(std::move(v)); };
    // The normal viewer comes first, as the switch to full screen is not undone.
    for (const bool fullScreen : {false, true}) {
        if (fullScreen) {
            Form2->N8->trigger();
            if (!QTest::qWaitForWindowExposed(Form5))
                return 1;
            // The button with index 3 has to be the one that makes the main window fill the
            // screen: the wait below ends the run otherwise.
            QTest::mouseClick(Form5->RadioGroup1->Button(3), Qt::LeftButton);
            Form5->hide();
            if (!QTest::qWaitFor([&] { return Form1->geometry() == screen; }, 10000))
                return 1;
            bench::pause(1000);
        }
        // The page area changes with the mode, so the rectangle is read again before the next
        // trial.
        const QWidget *view = Form1->WebBrowser1->view();
        m_viewRect = QRect(view->mapToGlobal(QPoint(0, 0)), view->size());
        const char *mode = fullScreen ? "full screen" : "normal viewer";
        std::printf("\n%s, view %dx%d at %d,%d\n", mode, m_viewRect.width(), m_viewRect.height(),
                    m_viewRect.x(), m_viewRect.y());
        programTrial(Sizes[0]); // warm-up
        for (const Size &s : Sizes) {
            std::vector<double> program, after, feh, bare;
            // The program and feh take turns within a round, so a slow change in the machine's
            // load falls on both rather than on one of them.
            for (int t = 0; t < m_trials; ++t) {
                program.push_back(programTrial(s));
                after.push_back(programTrial(s, nullptr, true));
                if (haveFeh)
                    feh.push_back(fehTrial(s, fullScreen));
            }
            {
                // A window and a profile of their own for each picture size. A profile without a
                // name keeps its data off the disk.
                QWidget window;
                window.setWindowTitle(QStringLiteral("bare view"));
                QWebEngineProfile profile;
                auto *bareView = new QWebEngineView(&window);
                bareView->setPage(new QWebEnginePage(&profile, bareView));
                // No layout manages the view, so its size is set by hand. It matches the viewer's
                // page area, which makes the engine scale the picture to the same size as in the
                // program.
                if (fullScreen) {
                    bareView->resize(screen.size());
                    window.showFullScreen();
                } else {
                    window.setGeometry(Form1->geometry());
                    bareView->resize(m_viewRect.size());
                    window.show();
                }
                if (!QTest::qWaitForWindowExposed(&window))
                    return 1;
                bench::pause(500);
                for (int t = 0; t < m_trials; ++t)
                    bare.push_back(bareTrial(*bareView, s));
                // The page belongs to the view and has to go before its profile. Left to the end
                // of the block, the profile would be destroyed first, since `window`, the view's
                // parent, was declared earlier.
                delete bareView;
            }
            auto list = [](const std::vector<double> &v) {
                QStringList out;
                for (double x : v)
                    out << QString::number(x, 'f', 0);
                return out.join(QLatin1Char(' '));
            };
            std::printf("%dx%d: program %s ms, after another picture %s ms; feh %s ms; bare web "
                        "view %s ms\n",
                        s.size.width(), s.size.height(), qPrintable(list(program)),
                        qPrintable(list(after)), qPrintable(list(feh)), qPrintable(list(bare)));
            const QString figure = QStringLiteral("selection → picture painted, %1×%2 JPEG, %3")
                                       .arg(s.size.width())
                                       .arg(s.size.height())
                                       .arg(QString::fromLatin1(mode));
            // The median is not asked for when feh is missing, as its vector is then empty.
            bench::tableRow(figure, median(program), haveFeh ? median(feh) : 0,
                            QStringLiteral("ms"), QStringLiteral("feh"), s.target);
            bench::tableRow(figure + QStringLiteral(", after another picture"), median(after),
                            haveFeh ? median(feh) : 0, QStringLiteral("ms"), QStringLiteral("feh"),
                            s.target);
            // With medians of 300 ms for the program and 200 ms for the bare view the ratio reads
            // 1.50.
            std::printf("  bare web view, same file: %.0f ms (program/bare %.2f)\n", median(bare),
                        median(program) / median(bare));
        }
    }
    return 0;
}
} // namespace

int main(int argc, char **argv) {
    // Has to be set before the web engine starts. A value given by the user is left as it is.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Three trials unless told otherwise; 0, a negative number or text that atoi reads as 0
    // becomes 1.
    const int trials = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // The word counts as the second argument, so a number of trials has to precede it.
    const bool memoryOnly = argc > 2 && qstrcmp(argv[2], "memory") == 0;
    // Writes out each line as it ends, so results also show at once when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return Program::run(argc, argv, [trials, memoryOnly] {
        // The bench reads window positions from the screen, which needs the main window to be up.
        if (!QTest::qWaitForWindowExposed(Form1)) {
            std::fprintf(stderr, "no display: run under tests/with-display\n");
            return 1;
        }
        PictureBench bench(trials, memoryOnly);
        return bench.run();
    });
}
