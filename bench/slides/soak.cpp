// Soak of the slide show at its shortest interval: the real program, 10,000 entries of small coded
// pictures, the show run through them at 1 ms several times, then stopped midway at 10 ms and at
// 1 ms. Prints the
// steps per second, the event loop's delay while the show runs, the resident memory of the
// program and its engine processes over time, and how long the viewer takes to settle on the
// selected entry when the show reaches the end or is stopped. Fails (exit code 1) when the
// viewer does not end on the selected entry.
//
// Usage: tests/with-display build/bench/slides/bench_slides_soak [entries] [passes] [steps at 10
// ms]
#include "Forms.h"
#include "Harness.h"
#include "Index.h"
#include "Main.h"
#include "Program.h"
#include "ShowSlide.h"
#include "TApplication.h"
#include "TWebBrowser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <unistd.h>

namespace {
const QSize PictureSize(160, 120);

struct Sample {
    double seconds;
    bench::Memory memory;
    int selected;
};

class Soak {
public:
    Soak(int entries, int passes, int slowSteps)
        : m_entries(entries), m_passes(passes), m_slowSteps(slowSteps) {}
    int run();

private:
    bool startShow(const QString &interval);
    void stopShow();
    // Waits until the viewer shows entry `index`, in its address and its pixels; -1 if it does
    // not within `timeoutMs`, else the milliseconds it took.
    double settleOn(int index, int timeoutMs = 15000);
    void sample();
    QString file(int i) const { return m_dir.filePath(QStringLiteral("p%1.png").arg(i)); }

    int m_entries;
    int m_passes;
    int m_slowSteps;
    QTemporaryDir m_dir;
    QElapsedTimer m_clock;
    bench::PaintWatcher *m_watcher = nullptr;
    std::vector<Sample> m_samples;
};

bool Soak::startShow(const QString &interval) {
    TSpinEdit *field = Form3->SpinEdit1;
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    QTest::keyClicks(field, interval);
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
    return Form3->Timer1->Enabled() && Form3->Timer1->Interval() == interval.toUInt();
}

void Soak::stopShow() {
    QTest::mouseClick(Form3->Button1, Qt::LeftButton);
}

double Soak::settleOn(int index, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    QWebEnginePage *page = Form1->WebBrowser1->view()->page();
    const QUrl url = QUrl::fromLocalFile(file(index));
    const bool ok = bench::waitFor(
        [&] { return page->url() == url && m_watcher->readNow() == index; }, timeoutMs);
    return ok ? waited.nsecsElapsed() / 1e6 : -1;
}

void Soak::sample() {
    m_samples.push_back({m_clock.nsecsElapsed() / 1e9, bench::memoryOfTree(getpid()),
                         Form2->ListBox1->ItemIndex()});
}

int Soak::run() {
    m_clock.start();
    if (!m_dir.isValid())
        return 1;
    QList<QByteArray> entries;
    for (int i = 0; i < m_entries; ++i) {
        if (!bench::codedPicture(PictureSize, i, false).save(file(i))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file(i)));
            return 1;
        }
        entries << QFile::encodeName(file(i));
    }
    std::printf("%d pictures of %dx%d written in %.1f s\n", m_entries, PictureSize.width(),
                PictureSize.height(), m_clock.elapsed() / 1000.0);

    m_watcher = new bench::PaintWatcher(Form1->WebBrowser1->view(), PictureSize, m_clock, Form1);
    // Frames are read only when the soak looks, so the reading does not load the event loop.
    m_watcher->setActive(false);
    Form2->N6->trigger();
    if (!QTest::qWaitForWindowExposed(Form3))
        return 1;
    Form2->ListBox1->appendMany(entries);

    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [this] { sample(); });
    sampler.start(1000);
    bench::LoopProbe probe(10);

    bool allSettled = true;
    std::printf("\n%-22s %8s %9s %9s %9s %9s %10s\n", "run", "seconds", "steps/s", "delay p50",
                "p99 ms", "max ms", "settle ms");
    auto fromFirst = [&] {
        Form2->ListBox1->select(0);
        Form2->ListBox1Click();
        if (settleOn(0) < 0) {
            std::printf("the first picture was not shown\n");
            allSettled = false;
        }
    };
    fromFirst();
    sample();
    const bench::Memory before = m_samples.back().memory;

    for (int pass = 1; pass <= m_passes; ++pass) {
        fromFirst();
        probe.reset();
        QElapsedTimer took;
        took.start();
        if (!startShow(QStringLiteral("1"))) {
            std::printf("the show did not start\n");
            return 1;
        }
        const bool reached =
            bench::waitFor([&] { return Form2->ListBox1->ItemIndex() == m_entries - 1; }, 180000);
        const double seconds = took.nsecsElapsed() / 1e9;
        const double p50 = probe.percentileMs(50), p99 = probe.percentileMs(99),
                     worst = probe.maxMs();
        // Still running, idle at the last entry.
        const double settle = reached ? settleOn(m_entries - 1) : -1;
        allSettled = allSettled && settle >= 0;
        stopShow();
        std::printf("%-22s %8.1f %9.0f %9.2f %9.2f %9.2f %10.0f\n",
                    qPrintable(QStringLiteral("1 ms, to the end #%1").arg(pass)), seconds,
                    (m_entries - 1) / seconds, p50, p99, worst, settle);
    }

    // Stopped midway: the viewer ends on the entry that is selected at the stop. At 10 ms some
    // pictures get painted before the next step, at 1 ms none do.
    struct Midway {
        const char *interval;
        int stopAtEntry; // or after 3 s when 0
    };
    for (const Midway &run : {Midway{"10", m_slowSteps}, Midway{"1", 0}}) {
        fromFirst();
        probe.reset();
        QElapsedTimer took;
        took.start();
        startShow(QString::fromLatin1(run.interval));
        if (run.stopAtEntry > 0)
            bench::waitFor([&] { return Form2->ListBox1->ItemIndex() >= run.stopAtEntry; }, 120000);
        else
            bench::pause(3000);
        stopShow();
        const double seconds = took.nsecsElapsed() / 1e9;
        const int stoppedAt = Form2->ListBox1->ItemIndex();
        const double p50 = probe.percentileMs(50), p99 = probe.percentileMs(99),
                     worst = probe.maxMs();
        const double settle = settleOn(stoppedAt);
        allSettled = allSettled && settle >= 0 && stoppedAt > 0 && stoppedAt < m_entries - 1;
        std::printf("%-22s %8.1f %9.0f %9.2f %9.2f %9.2f %10.0f   (stopped at entry %d)\n",
                    qPrintable(QStringLiteral("%1 ms, stopped midway").arg(run.interval)), seconds,
                    stoppedAt / seconds, p50, p99, worst, settle, stoppedAt);
    }

    // Idle afterwards, for the memory to show whether it comes back.
    bench::pause(3000);
    sample();
    sampler.stop();

    std::printf("\nresident memory of the program and its engine processes (KiB)\n");
    std::printf("%8s %10s %10s %6s %9s\n", "second", "RSS", "PSS", "procs", "selected");
    for (const Sample &s : m_samples)
        std::printf("%8.1f %10lld %10lld %6d %9d\n", s.seconds, s.memory.rssKiB, s.memory.pssKiB,
                    s.memory.processes, s.selected);
    bench::Memory peak;
    for (const Sample &s : m_samples) {
        peak.rssKiB = std::max(peak.rssKiB, s.memory.rssKiB);
        peak.pssKiB = std::max(peak.pssKiB, s.memory.pssKiB);
    }
    const bench::Memory after = m_samples.back().memory;
    // RSS counts pages shared between the processes in each; PSS splits them, so it moves when
    // the engine's shared frame buffers change hands.
    std::printf("\nRSS before the first run %lld KiB, peak %lld KiB, at the end %lld KiB "
                "(end/before %.3f)\n",
                before.rssKiB, peak.rssKiB, after.rssKiB, double(after.rssKiB) / before.rssKiB);
    std::printf("PSS before the first run %lld KiB, peak %lld KiB, at the end %lld KiB "
                "(end/before %.3f)\n",
                before.pssKiB, peak.pssKiB, after.pssKiB, double(after.pssKiB) / before.pssKiB);
    std::printf("viewer ended on the selected entry every time: %s\n", allSettled ? "yes" : "NO");
    return allSettled ? 0 : 1;
}
} // namespace

int main(int argc, char **argv) {
    // Software drawing under Xvfb, unless the caller chose otherwise.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    const int entries = argc > 1 ? std::max(2, atoi(argv[1])) : 10000;
    const int passes = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int slowSteps = argc > 3 ? std::max(1, atoi(argv[3])) : 3000;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return Program::run(argc, argv, [&] {
        Soak soak(entries, passes, qMin(slowSteps, entries - 2));
        return soak.run();
    });
}
