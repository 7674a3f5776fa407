// Start-up: from exec until every window of the new process is mapped and its viewer painted, as
// the X server has it, and the summed PSS of the process and its children once it is idle. The
// program (viewer and Index window, the viewer showing its empty page) against a bare program
// holding only a web view (as it comes, and drawing through Qt Quick's software renderer as the
// program does where OpenGL runs on the processor), and against feh and nsxiv showing a
// 1920 x 1080 JPEG in a window of the viewer's size, in the same run, taking turns; medians of
// nine rounds by default.
// Usage: bench_startup [trials]
#include "Harness.h"
#include "XScreen.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const QSize Viewer(542, 350);
constexpr int PictureIndex = 21;

struct Contender {
    QString name;
    QString program;
    QStringList args;
    int windows;                                 // windows that must be mapped
    std::function<bool(const QImage &)> painted; // the largest window's client area is painted
    QStringList environment = {};                // added to the benchmark's own
};

struct Result {
    double ms = -1;
    double idleMiB = -1;
};

// The engine's empty page is white from corner to corner (the Index window may cover the middle).
bool white(const QImage &shot) {
    if (shot.width() < 40 || shot.height() < 40)
        return false;
    for (const QPoint p :
         {QPoint(10, 10), QPoint(shot.width() - 10, 10), QPoint(10, shot.height() - 10),
          QPoint(shot.width() - 10, shot.height() - 10)})
        if (shot.pixel(p) != qRgb(255, 255, 255))
            return false;
    return true;
}

Result trial(const Contender &c) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!c.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &setting : c.environment)
            environment.insert(setting.section(QLatin1Char('='), 0, 0),
                               setting.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
    }
    std::atomic<qint64> pid{0};
    bench::ScreenWatch watch([&](bench::XScreen &screen) {
        if (!pid.load())
            return false;
        QList<bench::XScreen::Client> mine;
        for (const bench::XScreen::Client &client : screen.clients())
            if (client.pid == pid.load() && client.viewable)
                mine.append(client);
        if (mine.size() < c.windows)
            return false;
        const auto largest = std::max_element(mine.begin(), mine.end(), [](auto &a, auto &b) {
            return a.rect.width() * a.rect.height() < b.rect.width() * b.rect.height();
        });
        return c.painted(screen.grab(largest->rect));
    });
    const qint64 start = bench::monotonicNs();
    process.start(c.program, c.args);
    if (!process.waitForStarted(10000))
        return {};
    pid.store(process.processId());
    const qint64 deadline = start + 30'000'000'000;
    while (!watch.seenAt() && bench::monotonicNs() < deadline)
        bench::pause(5);
    watch.stop();
    Result r;
    if (watch.seenAt()) {
        r.ms = (watch.seenAt() - start) / 1e6;
        bench::pause(3000); // idle
        r.idleMiB = bench::memoryOfTree(process.processId()).pssKiB / 1024.0;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return r;
}

int run(int trials) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.jpg"));
    if (!dir.isValid() ||
        !bench::codedPicture({1920, 1080}, PictureIndex, true).save(picture, "JPEG", 92))
        return 1;
    const QString geometry =
        QStringLiteral("%1x%2+192+107").arg(Viewer.width()).arg(Viewer.height());
    auto showsPicture = [](const QImage &shot) {
        return bench::readPicture(shot, {1920, 1080}) == PictureIndex;
    };
    std::vector<Contender> all = {
        {QStringLiteral("Prosmotr"), QStringLiteral(PROSMOTR_BINARY), {}, 2, white},
        {QStringLiteral("bare web view"), QStringLiteral(BARE_BINARY), {}, 1, white},
        {QStringLiteral("bare, software"),
         QStringLiteral(BARE_BINARY),
         {},
         1,
         white,
         {QStringLiteral("QT_QUICK_BACKEND=software")}},
    };
    for (const char *viewer : {"feh", "nsxiv"}) {
        const QString name = QString::fromLatin1(viewer);
        if (QStandardPaths::findExecutable(name).isEmpty()) {
            std::printf("%s: not installed\n", viewer);
            continue;
        }
        const QStringList args = name == QLatin1String("feh")
                                     ? QStringList{QStringLiteral("--geometry"), geometry,
                                                   QStringLiteral("--scale-down"), picture}
                                     : QStringList{QStringLiteral("-g"), geometry, picture};
        all.push_back({name, name, args, 1, showsPicture});
    }
    std::map<QString, std::vector<double>> ms, mib;
    for (const Contender &c : all)
        trial(c); // warm-up: the files are read once
    // The load on the machine changes from second to second: the program and each bare view
    // start right after one another in every round, taking turns at going first.
    for (int t = 0; t < trials; ++t) {
        std::vector<size_t> order(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            order[i] = i;
        if (t % 2)
            std::swap(order[0], order[1]);
        if (t % 4 >= 2)
            std::swap(order[0], order[2]);
        for (const size_t i : order) {
            const Contender &c = all[i];
            const Result r = trial(c);
            if (r.ms < 0) {
                std::printf("%s: never on screen\n", qPrintable(c.name));
                return 1;
            }
            ms[c.name].push_back(r.ms);
            mib[c.name].push_back(r.idleMiB);
        }
    }
    std::printf("\n%-16s %14s %16s   start-up of each round, ms\n", "", "start-up ms",
                "idle PSS MiB");
    for (const Contender &c : all) {
        QStringList each;
        for (const double x : ms[c.name])
            each << QString::number(x, 'f', 0);
        std::printf("%-16s %14.1f %16.1f   %s\n", qPrintable(c.name), bench::median(ms[c.name]),
                    bench::median(mib[c.name]), qPrintable(each.join(QLatin1Char(' '))));
    }
    const QString own = QStringLiteral("Prosmotr"), bare = QStringLiteral("bare web view"),
                  software = QStringLiteral("bare, software");
    for (const QString &other : {bare, software}) {
        std::vector<double> ratios;
        for (size_t t = 0; t < ms[own].size(); ++t)
            ratios.push_back(ms[own][t] / ms[other][t]);
        std::printf("start-up against %s, median of the rounds' ratios: %.2f (%.2f to %.2f)\n",
                    qPrintable(other), bench::median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    bench::tableRow(QStringLiteral("start-up to both windows on screen and the viewer painted"),
                    bench::median(ms[own]), bench::median(ms[bare]), QStringLiteral("ms"), bare,
                    1.05);
    bench::tableRow(QStringLiteral("start-up to both windows on screen and the viewer painted"),
                    bench::median(ms[own]), bench::median(ms[software]), QStringLiteral("ms"),
                    QStringLiteral("bare web view, Qt Quick's software renderer"), 1.05);
    bench::tableRow(QStringLiteral("idle memory (PSS, all processes)"), bench::median(mib[own]),
                    bench::median(mib[bare]), QStringLiteral("MiB"), bare, 1.05);
    for (const char *viewer : {"feh", "nsxiv"}) {
        const QString name = QString::fromLatin1(viewer);
        if (ms.count(name))
            std::printf(
                "against %s (showing a 1920x1080 JPEG): start-up %.2fx, idle memory %.2fx\n",
                viewer, bench::median(ms[own]) / bench::median(ms[name]),
                bench::median(mib[own]) / bench::median(mib[name]));
    }
    return 0;
}
} // namespace

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    return run(argc > 1 ? std::max(1, atoi(argv[1])) : 9);
}
