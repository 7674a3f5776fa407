// Time from a click on "Максимально" until the frameless maximized viewer is on the screen with
// its document, and from a click on "Нормально" until the framed normal viewer is, against a bare
// window holding only a web view going through the same window changes in the same run. Full
// screen is watched on the screen itself (the X server's pixels), so "done" means painted, not
// merely requested. Usage: bench_modes [rounds], under a display with a window manager.
#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "Median.h"
#include "Options.h"
#include "Program.h"
#include "TApplication.h"
#include "TRadioGroup.h"
#include "TWebBrowser.h"
#include "XScreen.h"

#include <QElapsedTimer>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
const QColor Document(0x33, 0xaa, 0x66);

QColor pixel(int x, int y) {
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage image = screen->grabWindow(0, x, y, 1, 1).toImage();
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// The whole screen shows the document: no frame, nothing but the page from corner to corner.
bool fullScreenPainted() {
    const QRect s = QGuiApplication::primaryScreen()->geometry();
    for (const QPoint p :
         {QPoint(s.left() + 1, s.top() + 1), QPoint(s.right() - 1, s.top() + 1),
          QPoint(s.left() + 1, s.bottom() - 1), QPoint(s.right() - 1, s.bottom() - 1), s.center()})
        if (pixel(p.x(), p.y()) != Document)
            return false;
    return true;
}

// The window is back in a frame and out of the maximized state, as the window manager has it,
// with the page painted in it. (Restored from full screen it may keep the screen's bounds, frame
// and all off the screen's edge, so the frame itself need not be in sight.)
bool framedPainted(QWidget *w) {
    QWindow *handle = w->windowHandle();
    if (!handle || handle->frameMargins().top() <= 0 || w->isMaximized())
        return false;
    const QRect client = w->geometry().intersected(QGuiApplication::primaryScreen()->geometry());
    // Near the top left corner, where no tool window of the program lies.
    return !client.isEmpty() && pixel(client.left() + 10, client.top() + 10) == Document;
}

// Milliseconds from `act` until `done` holds; -1 when it never does within 10 s.
double timeUntil(const std::function<void()> &act, const std::function<bool()> &done) {
    QElapsedTimer clock;
    clock.start();
    act();
    while (!done()) {
        if (clock.elapsed() > 10000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return clock.nsecsElapsed() / 1e6;
}

void settle(int ms) {
    QTest::qWait(ms);
}

// The same window changes on a plain window with only a web view, the way Qt makes them: the
// frame goes or comes with the window flags, the state follows.
class BareWindow : public QWidget {
public:
    BareWindow() {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new QWebEngineView(this);
        layout->addWidget(view);
    }
    void fullScreen() {
        const QRect bounds = geometry();
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
        setGeometry(bounds);
        showMaximized();
        raise();
        activateWindow();
    }
    void normal() {
        const QRect bounds = geometry();
        setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
        setGeometry(bounds);
        setWindowState(Qt::WindowMaximized);
        show();
        showNormal();
        raise();
        activateWindow();
    }
    QWebEngineView *view;
};

struct Series {
    std::vector<double> toFull, toNormal;
};

void print(const char *what, const std::vector<double> &program, const std::vector<double> &bare) {
    const double p = median(program), b = median(bare);
    std::printf("%-34s %9.1f ms %9.1f ms %7.2fx   (program %.1f..%.1f, bare %.1f..%.1f)\n", what, p,
                b, b > 0 ? p / b : 0, *std::min_element(program.begin(), program.end()),
                *std::max_element(program.begin(), program.end()),
                *std::min_element(bare.begin(), bare.end()),
                *std::max_element(bare.begin(), bare.end()));
}
} // namespace

// The measurement, inside the started program.
int measure(int reps) {
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("document.html"));
    {
        QFile f(document);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("<html><body style='background:#33aa66;font:20px sans-serif'>"
                "<h1>Document</h1><p>Shown in the viewer.</p></body></html>");
    }

    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::fprintf(stderr, "no display: run under tests/with-display\n");
        return 1;
    }
    Form1->WebBrowser1->Navigate(document);
    Form2->N8->trigger();
    if (!QTest::qWaitForWindowExposed(Form5))
        return 1;
    const QRect viewerAt = Form1->geometry();

    BareWindow bare;
    bare.setWindowTitle(QStringLiteral("bare"));
    bare.setGeometry(700, 560, viewerAt.width(), viewerAt.height());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&bare))
        return 1;
    bare.view->load(QUrl::fromLocalFile(document));
    const QRect bareAt = bare.geometry();

    TRadioGroup *group = Form5->RadioGroup1;
    // A click on an item of "Положение окна", delivered as the mouse delivers it.
    auto clickItem = [&](int i) { QTest::mouseClick(group->Button(i), Qt::LeftButton); };
    // Both windows at their designed places and painted before each change, and none of the
    // screen's corners covered, so full screen is seen only when it comes.
    auto cornersFree = [] {
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        for (const QPoint p :
             {QPoint(s.left() + 1, s.top() + 1), QPoint(s.right() - 1, s.top() + 1),
              QPoint(s.left() + 1, s.bottom() - 1), QPoint(s.right() - 1, s.bottom() - 1)})
            if (pixel(p.x(), p.y()) == Document)
                return false;
        return true;
    };
    auto ready = [&] {
        settle(200);
        Form1->setGeometry(viewerAt);
        bare.setGeometry(bareAt);
        return QTest::qWaitFor(
            [&] {
                return Form1->geometry() == viewerAt && bare.geometry() == bareAt &&
                       framedPainted(Form1) && framedPainted(&bare) && cornersFree();
            },
            5000);
    };
    if (!QTest::qWaitFor([&] { return framedPainted(Form1) && framedPainted(&bare); }, 15000)) {
        std::fprintf(stderr, "the document never showed in both windows\n");
        return 1;
    }

    Series program, plain;
    // One round: full screen and back, each change timed until it is on the screen.
    auto roundOf = [&](Series &into, const std::function<void()> &toFull,
                       const std::function<void()> &toNormal, QWidget *window) {
        if (!ready())
            return false;
        const double full = timeUntil(toFull, [] { return fullScreenPainted(); });
        settle(200);
        const double normal = timeUntil(toNormal, [&] { return framedPainted(window); });
        if (full < 0 || normal < 0)
            return false;
        into.toFull.push_back(full);
        into.toNormal.push_back(normal);
        return true;
    };
    auto programRound = [&] {
        return roundOf(
            program, [&] { clickItem(3); }, [&] { clickItem(0); }, Form1);
    };
    auto bareRound = [&] {
        return roundOf(
            plain, [&] { bare.fullScreen(); }, [&] { bare.normal(); }, &bare);
    };
    // A first round of each warms both up; then they take turns at going first.
    for (int round = -1; round < reps; ++round) {
        const bool ok = round % 2 ? programRound() && bareRound() : bareRound() && programRound();
        if (!ok) {
            std::fprintf(stderr, "round %d: a change never reached the screen\n", round);
            return 1;
        }
        if (round < 0) {
            program = Series();
            plain = Series();
        }
    }

    std::printf(
        "Display-mode switch, %d rounds, medians (window changes until painted on screen)\n", reps);
    std::printf("%-34s %12s %12s %8s\n", "", "program", "bare view", "ratio");
    print("\"Максимально\": frameless, maximized", program.toFull, plain.toFull);
    print("\"Нормально\": framed, normal", program.toNormal, plain.toNormal);
    bench::tableRow(QStringLiteral("\"Максимально\" until full screen is painted"),
                    median(program.toFull), median(plain.toFull), QStringLiteral("ms"),
                    QStringLiteral("bare web view window"), 1.10);
    bench::tableRow(QStringLiteral("\"Нормально\" until the framed viewer is painted"),
                    median(program.toNormal), median(plain.toNormal), QStringLiteral("ms"),
                    QStringLiteral("bare web view window"), 1.10);
    return 0;
}

int main(int argc, char **argv) {
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    return Program::run(argc, argv, [reps] { return measure(reps); });
}
