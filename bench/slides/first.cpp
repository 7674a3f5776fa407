// Where the time of the first picture after another page goes: a 1920 x 1080 JPEG handed to the
// viewer's browser while it shows a local page, and the same file loaded by the engine itself in
// the same view, alternating, each file new. Stamped on the way, from Navigate (or the load): the
// engine's navigation starting, its response, the new document, the document parsed (the picture
// page's script run), the picture's bytes there, the page's next frame and the one after it, Qt
// Quick taking the engine's frame and the rendered frame showing the picture. A figure of where
// the time goes, not against a baseline; the picture benchmark gives the ratios.
//
// Usage: tests/with-display build/bench/slides/bench_slides_first [rounds]
#include "Harness.h"
#include "TWebBrowser.h"

#include <QApplication>
#include <QFile>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {
const QSize PictureSize(1920, 1080);
constexpr int Pictures = 12; // each way, each round

// Runs in every document the view makes, before the document's own scripts; stamps only in a
// document that shows a picture (the picture page, or the engine's own for a picture file).
const char *StampScript = R"(
(() => {
  if (location.pathname.endsWith("/blank.html")) return;
  const stamp = (name, at) => console.error("stage " + name + " " +
      (performance.timeOrigin + (at === undefined ? performance.now() : at)));
  stamp("document");
  document.addEventListener("DOMContentLoaded", () => stamp("parsed"));
  const bytes = (e) => {
    if (e.target.tagName !== "IMG") return;
    stamp("bytes");
    requestAnimationFrame(() => { stamp("frame"); requestAnimationFrame(() => stamp("next")); });
  };
  // The engine's own document makes its picture element itself; the picture page's joins the
  // document only once its bytes are there, after its load event or before it.
  document.addEventListener("load", bytes, true);
  const make = Document.prototype.createElement;
  Document.prototype.createElement = function (name, ...rest) {
    const el = make.call(this, name, ...rest);
    if (el.tagName === "IMG") el.addEventListener("load", (e) => { if (!el.isConnected) bytes(e); });
    return el;
  };
  addEventListener("load", () => {
    const n = performance.getEntriesByType("navigation")[0];
    stamp("start", 0);
    if (n) stamp("response", n.responseEnd);
  });
})();
)";

} // namespace

int main(int argc, char **argv) {
    // Software drawing under Xvfb, unless the caller chose otherwise.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    TWebBrowser::prepareEngine();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    QTemporaryDir dir;
    for (int i = 0; i < 2 * Pictures; ++i)
        if (!bench::codedPicture(PictureSize, i, true)
                 .save(dir.filePath(QStringLiteral("m%1.jpg").arg(i)), "JPEG", 92))
            return 1;
    const QString blank = dir.filePath(QStringLiteral("blank.html"));
    {
        QFile f(blank);
        if (!f.open(QIODevice::WriteOnly) ||
            f.write("<html><body style='margin:0;background:#000'></body></html>") < 0)
            return 1;
    }
    std::vector<bench::Stamp> all;
    bench::collectStamps(&all);

    // The viewer's browser at the viewer's size.
    TWebBrowser browser;
    browser.setGeometry(192, 107, 542, 350);
    browser.show();
    if (!QTest::qWaitForWindowExposed(&browser))
        return 1;
    QWebEngineScript script;
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromLatin1(StampScript));
    browser.view()->page()->scripts().insert(script);
    QElapsedTimer clock;
    clock.start();
    bench::PaintWatcher watcher(browser.view(), PictureSize, clock);
    QQuickWidget *widget = browser.view()->findChild<QQuickWidget *>();
    if (!widget)
        return 1;
    QObject::connect(
        widget->quickWindow(), &QQuickWindow::beforeSynchronizing, &browser,
        [&] {
            all.push_back({bench::wallMs(), "sync"});
        },
        Qt::DirectConnection);
    int shown = -1;
    QObject::connect(&watcher, &bench::PaintWatcher::painted, &browser, [&](int index) {
        all.push_back({bench::wallMs(), "painted"});
        shown = index;
    });

    // [0]: Navigate, the program's way; [1]: the engine loading the file itself.
    std::map<QByteArray, std::vector<double>> fromStart[2];
    for (int round = 0; round <= rounds; ++round) { // round 0 warms up
        for (int n = 0; n < Pictures; ++n) {
            for (int way = 0; way < 2; ++way) {
                // One picture after the other differs, so that each is seen as it comes.
                const int i = 2 * n + way;
                const QString file = dir.filePath(QStringLiteral("r%1-%2.jpg").arg(round).arg(i));
                QFile::copy(dir.filePath(QStringLiteral("m%1.jpg").arg(i)), file);
                browser.Navigate(blank);
                if (!bench::waitFor([&] { return watcher.readNow() < 0; }, 10000))
                    return 1;
                bench::pause(300);
                all.clear();
                shown = -1;
                all.push_back({bench::wallMs(), "navigate"});
                if (way == 0)
                    browser.Navigate(file);
                else
                    browser.view()->load(QUrl::fromLocalFile(file));
                if (!bench::waitFor([&] { return shown == i; }, 20000)) {
                    std::printf("picture %d was never painted\n", i);
                    return 1;
                }
                bench::pause(100); // the page's late stamps
                if (round == 0)
                    continue;
                std::sort(all.begin(), all.end(),
                          [](const bench::Stamp &a, const bench::Stamp &b) { return a.ms < b.ms; });
                const double at = all.front().ms;
                std::map<QByteArray, double> first;
                for (const bench::Stamp &s : all) {
                    // The frames' stamps count once the picture's bytes are there, Qt Quick's
                    // once the frame after them has begun.
                    if (((s.stage == "frame" || s.stage == "next") && !first.count("bytes")) ||
                        (s.stage == "sync" && !first.count("frame")))
                        continue;
                    if (!first.count(s.stage))
                        first[s.stage] = s.ms - at;
                }
                for (const auto &[stage, ms] : first)
                    fromStart[way][stage].push_back(ms);
            }
        }
    }
    bench::collectStamps(nullptr);

    std::printf("%d rounds of %d pictures of %dx%d, each after a local page, both ways "
                "alternating\n",
                rounds, Pictures, PictureSize.width(), PictureSize.height());
    std::printf("\n%-52s %14s %14s\n", "stage (median ms from the start)", "Navigate",
                "engine's own");
    const struct {
        const char *stage, *what;
    } order[] = {{"start", "the engine's navigation starts"},
                 {"response", "its response is there"},
                 {"document", "the new document is made"},
                 {"parsed", "the document is parsed (its script run)"},
                 {"bytes", "the picture's bytes are there"},
                 {"frame", "the page's next frame begins"},
                 {"next", "the frame after it begins"},
                 {"sync", "Qt Quick takes the engine's frame"},
                 {"painted", "the rendered frame shows the picture"}};
    for (const auto &o : order)
        std::printf("%-52s %14.1f %14.1f\n", o.what, bench::medianOrZero(fromStart[0][o.stage]),
                    bench::medianOrZero(fromStart[1][o.stage]));
    return 0;
}
