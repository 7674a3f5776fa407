// Where the time of a slide step goes: 40 JPEG pictures of 1920 x 1080 handed to the viewer's
// browser (the one picture page, each photograph taking the place of the one before), each as
// soon as the one before is painted, with the time of every stage on the way, from Navigate:
// the page's show call, the new picture element put in place (its bytes there), the page's next
// animation frame (the frame that draws it begins) and the one after it, then Qt Quick taking the
// engine's frame (synchronising) and the rendered frame showing the picture. A figure of where
// the time goes, not against a baseline; the slide-step benchmark gives the ratios.
//
// Usage: tests/with-display build/bench/slides/bench_slides_stages [rounds]
#include "Harness.h"
#include "TWebBrowser.h"

#include <QApplication>
#include <QFile>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {
const QSize PictureSize(1920, 1080);
constexpr int Pictures = 40;

// Wraps the page's show call and watches for the picture element's replacement. Once per page.
const char *HookScript = R"(
if (window.prosmotrShow && !window.stagesHooked) {
  window.stagesHooked = true;
  const stamp = (name) =>
      console.error("stage " + name + " " + (performance.timeOrigin + performance.now()));
  const show = window.prosmotrShow;
  window.prosmotrShow = function (...args) { stamp("call"); return show(...args); };
  new MutationObserver(() => {
    stamp("swap");
    requestAnimationFrame(() => { stamp("frame"); requestAnimationFrame(() => stamp("next")); });
  }).observe(document.body, {childList: true});
}
)";

} // namespace

int main(int argc, char **argv) {
    // Software drawing under Xvfb, unless the caller chose otherwise.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    TWebBrowser::prepareEngine();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    for (int i = 0; i < Pictures; ++i)
        if (!bench::codedPicture(PictureSize, i, true)
                 .save(dir.filePath(QStringLiteral("m%1.jpg").arg(i)), "JPEG", 90))
            return 1;
    std::vector<bench::Stamp> all;
    bench::collectStamps(&all);

    // The viewer's browser at the viewer's size.
    TWebBrowser browser;
    browser.setGeometry(192, 107, 542, 350);
    browser.show();
    if (!QTest::qWaitForWindowExposed(&browser))
        return 1;
    QElapsedTimer clock;
    clock.start();
    bench::PaintWatcher watcher(browser.view(), PictureSize, clock);
    std::map<QByteArray, std::vector<double>> fromNavigate;
    std::vector<double> perPicture;
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        QStringList files;
        for (int i = 0; i < Pictures; ++i) {
            files << dir.filePath(QStringLiteral("r%1-%2.jpg").arg(round).arg(i));
            QFile::copy(dir.filePath(QStringLiteral("m%1.jpg").arg(i)), files.back());
        }
        browser.Navigate(QString());
        bench::pause(500);
        watcher.clear();
        all.clear();
        QQuickWidget *widget = browser.view()->findChild<QQuickWidget *>();
        if (!widget)
            return 1;
        const QMetaObject::Connection sync = QObject::connect(
            widget->quickWindow(), &QQuickWindow::beforeSynchronizing, &browser,
            [&] {
                all.push_back({bench::wallMs(), "sync", -1});
            },
            Qt::DirectConnection);
        int next = 0;
        qint64 firstPaint = 0;
        auto navigate = [&] {
            all.push_back({bench::wallMs(), "navigate", next});
            browser.Navigate(files[next++]);
        };
        const QMetaObject::Connection chain =
            QObject::connect(&watcher, &bench::PaintWatcher::painted, &browser, [&](int index) {
                all.push_back({bench::wallMs(), "painted", index});
                if (index == 0)
                    firstPaint = clock.nsecsElapsed();
                browser.view()->page()->runJavaScript(QString::fromLatin1(HookScript));
                if (index == next - 1 && next < Pictures)
                    navigate();
            });
        navigate();
        const bool done = bench::waitFor(
            [&] {
                return !watcher.paints().isEmpty() && watcher.paints().back().index == Pictures - 1;
            },
            60000);
        QObject::disconnect(chain);
        QObject::disconnect(sync);
        if (!done) {
            std::printf("a picture was never painted\n");
            return 1;
        }
        if (round == 0)
            continue;
        perPicture.push_back((watcher.paints().back().nsec - firstPaint) / 1e6 / (Pictures - 1));
        // Each picture's stages: the first of each after its Navigate and before its paint. A
        // picture that opened a fresh page has no page stamps and is left out.
        std::sort(all.begin(), all.end(),
                  [](const bench::Stamp &a, const bench::Stamp &b) { return a.ms < b.ms; });
        for (size_t at = 0; at < all.size(); ++at) {
            if (all[at].stage != "navigate")
                continue;
            const int picture = all[at].picture;
            std::map<QByteArray, double> first;
            double painted = -1;
            for (size_t later = at + 1; later < all.size(); ++later) {
                const bench::Stamp &s = all[later];
                if (s.stage == "painted" && s.picture == picture) {
                    painted = s.ms;
                    break;
                }
                const bool afterSwap = first.count("swap");
                // Qt Quick's and the frames' stamps count once the picture is in place.
                if ((s.stage == "call" || s.stage == "swap" || afterSwap) && !first.count(s.stage))
                    first[s.stage] = s.ms;
            }
            if (painted < 0 || !first.count("call") || !first.count("swap"))
                continue;
            for (const auto &[stage, ms] : first)
                fromNavigate[stage].push_back(ms - all[at].ms);
            fromNavigate["painted"].push_back(painted - all[at].ms);
        }
    }
    bench::collectStamps(nullptr);

    std::printf("%d rounds of %d pictures, each handed over once the one before is painted: "
                "%.1f ms per picture (median of rounds); %zu pictures swapped into the page\n",
                rounds, Pictures, bench::medianOrZero(perPicture), fromNavigate["painted"].size());
    std::printf("\n%-58s %10s %10s\n", "stage (median)", "from Navigate", "step");
    const struct {
        const char *stage, *what;
    } order[] = {{"call", "the page's show call"},
                 {"swap", "the picture element in place (its bytes there)"},
                 {"frame", "the page's next frame begins"},
                 {"next", "the frame after it begins"},
                 {"sync", "Qt Quick takes the engine's frame"},
                 {"painted", "the rendered frame shows the picture"}};
    double before = 0;
    for (const auto &o : order) {
        const double ms = bench::medianOrZero(fromNavigate[o.stage]);
        std::printf("%-58s %10.1f %10.1f\n", o.what, ms, ms - before);
        before = ms;
    }
    return 0;
}
