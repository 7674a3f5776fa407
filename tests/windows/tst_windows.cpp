// The program's windows on a real desktop: where they are, their frames, states, stacking,
// taskbar hints and focus, all as the X server and the window manager report them. The same
// suite runs under several window managers.
#include "XServer.h"
#include "XWindows.h"

#include "Address.h"
#include "Forms.h"
#include "Index.h"
#include "ListNameDlg.h"
#include "Main.h"
#include "Options.h"
#include "ShowSlide.h"
#include "FocusReturn.h"
#include "TApplication.h"
#include "TBitBtn.h"
#include "TListBox.h"
#include "TRadioGroup.h"
#include "TWebBrowser.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <functional>

namespace {
enum Item { Normal, Minimized, Maximized, FullScreen };

xs::Window win(const QWidget *w) {
    return xs::windowOf(w);
}

// The stacking by name, bottom first, for failure messages.
QByteArray stack() {
    QStringList names;
    for (xs::Window w : xs::stacking())
        names << xs::name(w) + QLatin1Char('[') + xs::netWmState(w).join(QLatin1Char(' ')) +
                     QLatin1Char(']');
    return names.join(QStringLiteral(" < ")).toUtf8();
}

// Both managed by the window manager, `upper` stacked above `lower` (a window the window manager
// has not listed yet stands nowhere).
bool stackedAbove(xs::Window upper, xs::Window lower) {
    const QList<xs::Window> order = xs::stacking();
    const qsizetype lowerAt = order.indexOf(lower);
    return lowerAt >= 0 && order.indexOf(upper) > lowerAt;
}

QRect screenRect() {
    return QRect(QPoint(0, 0), xs::screenSize());
}

QByteArray viewer() {
    return xs::describe(win(Form1)) + " recorded " +
           QByteArray::number(int(Form1->recordedState())) + " frame " +
           QByteArray::number(int(Form1->BorderStyle()));
}

// Clicks a control where the X server has its window.
void click(const QWidget *w) {
    const QWidget *window = w->window();
    xw::clickAt(xs::clientRect(win(window)).topLeft() + w->mapTo(window, w->rect().center()));
}

// The viewer framed, in its normal state, its whole frame on the screen.
bool framedNormal() {
    const xs::Window v = win(Form1);
    const QRect outer = xs::outerRect(v);
    const QList<int> e = xs::frameExtents(v);
    return xs::viewable(v) && !e.isEmpty() && e[2] > 0 && !xs::maximized(v) &&
           !xs::hasState(v, "FULLSCREEN") && screenRect().contains(outer);
}

// The viewer in the window manager's full-screen state, without a frame, covering the screen.
bool fullScreen() {
    const xs::Window v = win(Form1);
    // Nothing of a frame around it: the window manager's top-level window is the client's size.
    return xs::viewable(v) && xs::hasState(v, "FULLSCREEN") && xs::clientRect(v) == screenRect() &&
           xs::topLevelRect(v) == screenRect();
}

// The program's form by its name without the leading T ("Form5").
TForm *formNamed(const QString &form) {
    for (TForm *each : TApplication::instance()->forms())
        if (each->objectName() == QStringLiteral("T") + form)
            return each;
    return nullptr;
}

// Waits until the window manager has handled the requests sent to it before about `w`. It
// handles them in order, so once it has answered one more, it has answered those too: the frame
// extents of a window of the test's own, or where it does not offer that, SKIP_PAGER taken off
// `w` and put back (nothing on the screen shows either).
bool windowManagerCaughtUp(xs::Window w) {
    auto waitFor = [](const std::function<bool()> &done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000)
                return false;
            QTest::qWait(20);
        }
        return true;
    };
    if (xs::supported("_NET_REQUEST_FRAME_EXTENTS")) {
        const xs::Window probe = xs::askFrameExtents();
        const bool answered = waitFor([probe] { return !xs::frameExtents(probe).isEmpty(); });
        xs::destroy(probe);
        return answered;
    }
    const bool had = xs::hasState(w, "SKIP_PAGER");
    for (const bool add : {!had, had}) {
        xs::setState(w, add, "SKIP_PAGER");
        if (!waitFor([w, add] { return xs::hasState(w, "SKIP_PAGER") == add; }))
            return false;
    }
    return true;
}

// Taken off the screen by the program, not merely iconified by the window manager: no longer
// managed. (fluxbox leaves WM_STATE iconic on a window the program withdrew while it was iconic,
// though the window is out of its hands and off the screen.)
bool withdrawn(xs::Window w) {
    return !xs::viewable(w) &&
           (!xs::iconic(w) || (xs::topLevelOf(w) == w && !xs::clientList().contains(w)));
}

void chooseMode(int item) {
    if (!Form5->isVisible()) {
        Form2->N8->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
    }
    // Clicked where it is once the window manager has framed and placed it; it never moves
    // here, and comes back to the same place after a restore.
    QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(Form5)).topLeft(), QPoint(20, 419), 10000);
    click(Form5->RadioGroup1->Button(item));
    QTRY_COMPARE_WITH_TIMEOUT(Form5->RadioGroup1->ItemIndex(), item, 10000);
}

// Pixels of the settings window: what the program has put into it, as the X server holds them
// (a compositing window manager shows them at its next frame, a moment later on a busy machine),
// or what the screen shows there now. Qt grabs a window from the root window, so the screen.
QImage settingsPixels(const QRect &r, bool onScreen = false) {
    if (!onScreen)
        return xs::windowPixels(win(Form5), r);
    return QGuiApplication::primaryScreen()
        ->grabWindow(win(Form5), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Where the dot of a radio item's indicator is in the settings window: the middle of the
// indicator.
QRect dotIn(QRadioButton *b) {
    QStyleOptionButton option;
    option.initFrom(b);
    const QRect r = b->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, b);
    const QRect dot(r.center() - QPoint(2, 2), QSize(5, 5));
    return dot.translated(b->mapTo(Form5, QPoint(0, 0)));
}

// Answers the modal windows that come up, one key each in turn, typed as a person would once the
// window is the active one; `prepare` may fill a window in first.
struct ModalAnswers : QObject {
    QStringList keys;
    QStringList seen; // their class names
    std::function<void(QWidget *)> prepare;
    QPointer<QWidget> last;
    QTimer poll;
    explicit ModalAnswers(const QStringList &k) : keys(k) {
        connect(&poll, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (keys.isEmpty() || !modal || modal == last || xs::activeWindow() != win(modal))
                return;
            last = modal;
            seen << QString::fromLatin1(modal->metaObject()->className());
            if (prepare)
                prepare(modal);
            xw::key(keys.takeFirst());
        });
        poll.start(50);
    }
};
} // namespace

class TestWindows : public QObject {
    Q_OBJECT
    QRect designed; // the viewer's outer frame at start

    // Back to a framed normal viewer with "Нормально" selected and the Index window active.
    void reset() {
        if (Form5->RadioGroup1->ItemIndex() != Normal) {
            chooseMode(Normal);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(framedNormal(), viewer(), 10000);
    }

private slots:
    void initTestCase() {
        QVERIFY(xs::connected());
        qInfo() << "window manager:" << xs::windowManager();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        QTRY_VERIFY2_WITH_TIMEOUT(framedNormal(), viewer(), 10000);
        designed = xs::outerRect(win(Form1));
    }

    void designedPlaces() {
        // Outer frames as the window manager draws them.
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(Form1)), QRect(192, 107, 544, 375), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(Form2)), QRect(347, 202, 233, 185), 10000);
        Form2->N8->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(Form5));
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(Form5)).topLeft(), QPoint(20, 419), 10000);
        QCOMPARE(xs::clientRect(win(Form5)).size(), QSize(133, 110));
    }

    // The outer frame goes where the program moves it, also before the window manager has
    // framed the window, and a window the program hides comes back where it was left.
    void placedWhereMovedAndWhereLeft_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("move"); // "code at first showing", "code", "drag", "away", none
        QTest::addColumn<QPoint>("to");    // the outer frame's place; by how much for a drag
        QTest::addColumn<bool>("minimizeBetween");
        QTest::newRow("address, moved by code as it first shows")
            << "Form4" << "code at first showing" << QPoint(1000, 900) << false;
        QTest::newRow("settings, minimized and restored") << "Form5" << "" << QPoint() << true;
        QTest::newRow("settings, moved by code, minimized and restored")
            << "Form5" << "code" << QPoint(60, 470) << true;
        QTest::newRow("Index, dragged by the user, minimized and restored")
            << "Form2" << "drag" << QPoint(-100, 170) << true;
        QTest::newRow("settings, minimized, its client moved meanwhile, restored")
            << "Form5" << "away" << QPoint() << true;
    }
    void placedWhereMovedAndWhereLeft() {
        QFETCH(QString, form);
        QFETCH(QString, move);
        QFETCH(QPoint, to);
        QFETCH(bool, minimizeBetween);
        TForm *f = formNamed(form);
        QVERIFY(f);
        QRect designed;
        if (move == QLatin1String("code at first showing")) {
            QVERIFY(!f->isVisible());
            f->Show();
            f->move(to); // before the window manager can have framed it
        } else {
            f->Show();
            // Placed by the program (its own view agrees with the window manager's).
            QTRY_VERIFY_WITH_TIMEOUT(!xs::outerRect(win(f)).isNull() &&
                                         f->outerRect() == xs::outerRect(win(f)),
                                     10000);
            designed = xs::outerRect(win(f));
            if (move == QLatin1String("code")) {
                f->move(to);
            } else if (move == QLatin1String("drag")) {
                to = designed.topLeft() + xw::dragByTitleBar(f, to);
            } else {
                to = designed.topLeft();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(f)).topLeft(), to, 10000);
        const QRect left = xs::outerRect(win(f));
        if (move == QLatin1String("code at first showing")) {
            // Shown as Show() shows a window: active too.
            QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(f), 10000);
        }
        if (minimizeBetween) {
            // The focus the program gives back after the restore before has arrived: a window
            // manager may carry out that activation after the iconify below and bring the program
            // back (icewm did, with the viewer iconified and mapped again within 20 ms).
            QTRY_VERIFY_WITH_TIMEOUT(!FocusReturn::pendingWindow(), 10000);
            xs::iconify(win(Form1));
            QTRY_VERIFY2_WITH_TIMEOUT(withdrawn(win(f)),
                                      xs::describe(win(f)) + " / viewer " +
                                          xs::describe(win(Form1)) + " / Qt: viewer state " +
                                          QByteArray::number(int(Form1->windowState())) +
                                          (f->isVisible() ? ", shown" : ", hidden"),
                                      10000);
            if (move == QLatin1String("away")) {
                // Window managers may move a withdrawn client (mutter puts it where its frame
                // was); once the program has heard of it, the window still comes back as left.
                xw::xdotool({QStringLiteral("windowmove"), xw::id(f), QStringLiteral("500"),
                             QStringLiteral("500")});
                QTRY_COMPARE_WITH_TIMEOUT(f->geometry().topLeft(), QPoint(500, 500), 10000);
            }
            xs::activate(win(Form1));
            QTRY_VERIFY2_WITH_TIMEOUT(xs::viewable(win(f)), xs::describe(win(f)), 10000);
        }
        // There, and it stays there once the window manager has done what it was asked (the
        // program's own view agreeing says that it has asked all it will).
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(f)), left, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(f->outerRect(), left, 10000);
        // kwin_x11 now and then leaves the frame-extents probe unanswered for many seconds after
        // a whole-program restore (docs/window-managers.md): there the row rests on the place the
        // X server has above, without the check that it stays.
        if (!(minimizeBetween && qgetenv("PROSMOTR_TEST_WM") == "kwin_x11")) {
            QVERIFY2(windowManagerCaughtUp(win(f)), xs::describe(win(f)));
            QCOMPARE(xs::outerRect(win(f)), left);
        }
        if (!designed.isNull() && left != designed) {
            // Back at its designed place for the tests that follow.
            f->move(designed.topLeft());
            QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(f)), designed, 10000);
        }
    }

    void oneTaskbarEntry_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("fixedSize");
        QTest::newRow("Index") << "Form2" << false;
        QTest::newRow("slides") << "Form3" << true;
        QTest::newRow("address") << "Form4" << true;
        QTest::newRow("settings") << "Form5" << true;
    }
    void oneTaskbarEntry() {
        QFETCH(QString, form);
        QFETCH(bool, fixedSize);
        TForm *f = formNamed(form);
        QVERIFY(f);
        f->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        // Both, once the window manager has done what it was asked (it may rewrite the state
        // meanwhile).
        QTRY_VERIFY2_WITH_TIMEOUT(
            xs::hasState(win(f), "SKIP_TASKBAR") && xs::hasState(win(f), "SKIP_PAGER"),
            xs::describe(win(f)), 10000);
        QVERIFY2(!xs::hasState(win(Form1), "SKIP_TASKBAR"), viewer());
        QVERIFY2(!xs::hasState(win(Form1), "SKIP_PAGER"), viewer());
        // Owned by the viewer's window as it is now.
        QCOMPARE(xs::transientFor(win(f)), win(Form1));
        if (fixedSize) {
            QVERIFY(xs::minSize(win(f)).isValid());
            QCOMPARE(xs::minSize(win(f)), xs::maxSize(win(f)));
        }
    }

    void fullScreenAndBack_data() {
        QTest::addColumn<bool>("minimizeBetween");
        QTest::addColumn<bool>("maximizedBefore");
        QTest::newRow("from normal") << false << false;
        QTest::newRow("from normal, minimized and restored") << true << false;
        QTest::newRow("from maximized") << false << true;
    }
    void fullScreenAndBack() {
        QFETCH(bool, minimizeBetween);
        QFETCH(bool, maximizedBefore);
        reset();
        const QRect before = xs::outerRect(win(Form1));
        if (maximizedBefore) {
            chooseMode(Maximized);
            QTRY_VERIFY2_WITH_TIMEOUT(xs::maximized(win(Form1)), viewer(), 10000);
        }
        chooseMode(FullScreen);
        QTRY_VERIFY2_WITH_TIMEOUT(fullScreen(), viewer(), 10000);
        // As the program hears of the window manager's last word (which may have passed through
        // a normal state while mapping the new window).
        QTRY_COMPARE_WITH_TIMEOUT(Form1->recordedState(), Qt::WindowStates(Qt::WindowMaximized),
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form1), 10000);
        if (minimizeBetween) {
            chooseMode(Minimized);
            QTRY_VERIFY2_WITH_TIMEOUT(xs::iconic(win(Form1)), viewer(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!xs::viewable(win(Form5)), 10000);
            xs::activate(win(Form1)); // as a click on the taskbar entry
            QTRY_VERIFY2_WITH_TIMEOUT(fullScreen(), viewer(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(xs::viewable(win(Form5)), 10000);
        }
        // The settings window stays reachable above the full-screen viewer.
        QTRY_VERIFY2_WITH_TIMEOUT(stackedAbove(win(Form5), win(Form1)), stack(), 10000);
        chooseMode(Normal);
        QTRY_VERIFY2_WITH_TIMEOUT(framedNormal(), viewer(), 10000);
        // Back at the place and size it had before it was maximized or went full screen.
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(Form1)), before, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form1), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(Form1->recordedState(), Qt::WindowStates(), 10000);
    }

    // The window manager iconifies the viewer and brings it back while the program is busy and
    // reads none of its events: by then the X server holds the viewer as it was before, and the
    // program still comes back as a whole.
    void restoredWhileBusy_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("normal") << int(Normal);
        QTest::newRow("full screen") << int(FullScreen);
    }
    void restoredWhileBusy() {
        QFETCH(int, mode);
        reset();
        if (mode != Normal) {
            chooseMode(mode);
            QTRY_VERIFY2_WITH_TIMEOUT(fullScreen(), viewer(), 10000);
        }
        Form2->Show();
        QTRY_VERIFY_WITH_TIMEOUT(xs::viewable(win(Form2)) && xs::viewable(win(Form5)), 10000);
        // From here until the viewer is back the program handles none of its events: only the X
        // server is asked.
        auto onServer = [](const std::function<bool()> &done) {
            QElapsedTimer t;
            t.start();
            while (!done() && t.elapsed() < 10000)
                QThread::msleep(5);
            return done();
        };
        TApplication::instance()->Minimize();
        QVERIFY2(onServer([] { return xs::iconic(win(Form1)); }), viewer());
        xs::activate(win(Form1)); // as a click on the taskbar entry
        QVERIFY2(onServer([] { return xs::viewable(win(Form1)) && !xs::iconic(win(Form1)); }),
                 viewer());
        QTRY_VERIFY2_WITH_TIMEOUT(xs::viewable(win(Form2)), xs::describe(win(Form2)), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(xs::viewable(win(Form5)), xs::describe(win(Form5)), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(mode == Normal ? framedNormal() : fullScreen(), viewer(), 10000);
        // It counts itself back: it minimizes as a whole again.
        TApplication::instance()->Minimize();
        QTRY_VERIFY2_WITH_TIMEOUT(xs::iconic(win(Form1)) && !xs::viewable(win(Form5)), viewer(),
                                  10000);
        xs::activate(win(Form1));
        QTRY_VERIFY2_WITH_TIMEOUT(xs::viewable(win(Form5)), xs::describe(win(Form5)), 10000);
    }

    void viewerActiveAfterEveryChange() {
        reset();
        // Each one changes the viewer.
        const int steps[] = {Maximized, Normal, FullScreen, Normal, Maximized, FullScreen, Normal};
        for (int item : steps) {
            chooseMode(item);
            QTRY_VERIFY2_WITH_TIMEOUT(xs::activeWindow() == win(Form1),
                                      "item " + QByteArray::number(item) + ": " +
                                          xs::describe(xs::activeWindow()),
                                      10000);
            QTRY_VERIFY2_WITH_TIMEOUT(item == FullScreen ? fullScreen() : xs::viewable(win(Form1)),
                                      viewer(), 10000);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(framedNormal(), viewer(), 10000);
    }

    void maximizeOfAToolWindowIsUndone_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QPoint>("place"); // where its outer frame stands
        QTest::newRow("Index") << "Form2" << QPoint(347, 202);
        QTest::newRow("settings") << "Form5" << QPoint(20, 419);
    }
    void maximizeOfAToolWindowIsUndone() {
        QFETCH(QString, form);
        QFETCH(QPoint, place);
        TForm *f = form == QLatin1String("Form2") ? static_cast<TForm *>(Form2) : Form5;
        f->Show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QTRY_COMPARE_WITH_TIMEOUT(xs::outerRect(win(f)).topLeft(), place, 10000);
        const QRect before = xs::outerRect(win(f));
        // What the window manager's own maximize does, asked for as a pager would.
        xs::setState(win(f), true, "MAXIMIZED_VERT", "MAXIMIZED_HORZ");
        // Maximized by now, or refused by a window manager that honours the fixed size.
        QVERIFY2(windowManagerCaughtUp(win(f)), xs::describe(win(f)));
        // The window is back as it was.
        QTRY_VERIFY2_WITH_TIMEOUT(!f->isMaximized() && !xs::maximized(win(f)) &&
                                      xs::outerRect(win(f)) == before,
                                  xs::describe(win(f)), 10000);
    }

    void onTopOnlyWhileActive() {
        reset();
        xs::activate(win(Form2));
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(xs::hasState(win(Form2), "ABOVE"), 10000);
        QProcess other;
        other.start(QStringLiteral("xmessage"),
                    {QStringLiteral("-name"), QStringLiteral("other"), QStringLiteral("-geometry"),
                     QStringLiteral("600x500+300+150"), QStringLiteral("another program")});
        QVERIFY(other.waitForStarted());
        xs::Window otherWindow = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            (otherWindow = xs::windowsNamed(QStringLiteral("other")).value(0)) != 0, 10000);
        // A click on the part of it that no window of the program covers.
        QTRY_VERIFY_WITH_TIMEOUT(xs::viewable(otherWindow), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(xs::clientRect(otherWindow).width() > 100, 10000);
        QPoint free;
        const QRect o = xs::clientRect(otherWindow).adjusted(10, 10, -10, -10);
        for (const QPoint &p : {o.bottomRight(), o.bottomLeft(), o.topRight(), o.topLeft()}) {
            bool covered = false;
            for (TForm *f : TApplication::instance()->forms())
                covered = covered || (f->isVisible() && xs::outerRect(win(f)).contains(p));
            if (!covered && free.isNull())
                free = p;
        }
        QVERIFY2(!free.isNull(), xs::describe(otherWindow));
        xw::clickAt(free);
        // And its taskbar entry, which raises it on every window manager (a click raises it on
        // most).
        xs::activate(otherWindow);
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), otherWindow, 10000);
        // Another program is active: the tool windows lie below it, or the window manager holds
        // them off the screen (kwin hides a program's tool windows then, and the hidden window
        // may keep the ABOVE it had: it covers nothing). Not the whole program minimized.
        const auto offScreenByTheWindowManager = [] {
            return !xs::viewable(win(Form2)) && xs::viewable(win(Form1)) &&
                   !xs::iconic(win(Form1));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            !xs::hasState(win(Form2), "ABOVE") || offScreenByTheWindowManager(),
            xs::describe(win(Form2)) + " / " + xs::describe(win(Form1)), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            stackedAbove(otherWindow, win(Form2)) || offScreenByTheWindowManager(), stack(), 10000);
        // Back in the program: on top again.
        xs::activate(win(Form1));
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(xs::hasState(win(Form2), "ABOVE"), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(stackedAbove(win(Form2), otherWindow), stack(), 10000);
        other.kill();
        other.waitForFinished();
    }

    void focusComesBack_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("error box") << "error";
        QTest::newRow("list-name dialog") << "dialog";
        QTest::newRow("open-file dialog") << "open";
        QTest::newRow("whole-program restore") << "restore";
    }
    void focusComesBack() {
        QFETCH(QString, how);
        reset();
        xs::activate(win(Form2));
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Form2->isActiveWindow(), 10000);
        Form2->Button2->setFocus(Qt::TabFocusReason);
        QVERIFY(Form2->Button2->hasFocus());
        if (how == QLatin1String("restore")) {
            xs::iconify(win(Form1)); // the viewer's minimize button
            // Taken off the screen by the program, not merely iconified along with its owner by
            // the window manager.
            QTRY_VERIFY2_WITH_TIMEOUT(withdrawn(win(Form2)),
                                      xs::describe(win(Form2)), 10000);
            xs::activate(win(Form1)); // the taskbar entry
            QTRY_VERIFY2_WITH_TIMEOUT(xs::viewable(win(Form2)), xs::describe(win(Form2)), 10000);
        } else if (how == QLatin1String("error")) {
            // A save that fails: there is no such folder for the list.
            ModalAnswers answers({QStringLiteral("Return"), QStringLiteral("Return")});
            answers.prepare = [](QWidget *modal) {
                if (modal == Form6)
                    Form6->Edit1->setText(QStringLiteral("no/such/folder"));
            };
            xw::key(QStringLiteral("s"));
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen.size(), 2, 20000);
            QCOMPARE(answers.seen.back(), QStringLiteral("QMessageBox"));
        } else {
            ModalAnswers answers({QStringLiteral("Escape")});
            xw::key(how == QLatin1String("open") ? QStringLiteral("o") : QStringLiteral("s"));
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen.size(), 1, 20000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
        // The window that was active and its control have the focus again.
        QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Form2->isActiveWindow(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Form2->Button2->hasFocus(), 10000);
    }

    void radioGroupRepaintsAtOnce() {
        reset();
        chooseMode(Maximized);
        QTRY_VERIFY2_WITH_TIMEOUT(xs::maximized(win(Form1)), viewer(), 10000);
        click(Form5->RadioGroup1->Button(Maximized)); // the focus onto the selected item
        QTRY_VERIFY_WITH_TIMEOUT(Form5->RadioGroup1->Button(Maximized)->hasFocus(), 10000);
        // The pointer away, so no item is drawn hovered.
        xw::xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("900")});
        xs::watchExposures(win(Form5));
        xw::key(QStringLiteral("Down"));
        QTRY_COMPARE_WITH_TIMEOUT(Form5->RadioGroup1->ItemIndex(), int(FullScreen), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(fullScreen(), viewer(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(stackedAbove(win(Form5), win(Form1)), stack(), 10000);
        // Once the viewer is in full screen the old item is drawn as not selected and the new one
        // as selected: they were drawn before the viewer went, not whenever the settings window
        // is next exposed. Unless the window manager covered the settings window meanwhile: the
        // X server did not keep what it showed, and the program draws it anew.
        QTRY_VERIFY_WITH_TIMEOUT(xs::viewable(win(Form5)), 10000);
        const QRect unselectedDot = dotIn(Form5->RadioGroup1->Button(Normal));
        const QRect oldDot = dotIn(Form5->RadioGroup1->Button(Maximized));
        const QRect newDot = dotIn(Form5->RadioGroup1->Button(FullScreen));
        if (!xs::exposedSince(win(Form5))) {
            const QImage unselected = settingsPixels(unselectedDot);
            QVERIFY(!unselected.isNull());
            QCOMPARE(settingsPixels(oldDot), unselected);
            QVERIFY(settingsPixels(newDot) != unselected);
        } else {
            qInfo("the settings window was covered meanwhile: judged by its drawing after that");
        }
        // And the screen shows it so (at once, or at a compositing window manager's next frame).
        QTRY_VERIFY_WITH_TIMEOUT(
            settingsPixels(oldDot, true) == settingsPixels(unselectedDot, true) &&
                settingsPixels(newDot, true) != settingsPixels(unselectedDot, true),
            10000);
    }

    void enterClicksTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("Открыть") << "open";
        QTest::newRow("slides") << "slides";
        QTest::newRow("Выход") << "exit";
    }
    void enterClicksTheFocusedButton() {
        QFETCH(QString, button);
        QAbstractButton *b = button == QLatin1String("open")     ? Form2->Button1
                             : button == QLatin1String("slides") ? Form3->Button1
                                                                 : Form2->Button2;
        TForm *form = static_cast<TForm *>(b->window());
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        xs::activate(win(form));
        QTRY_VERIFY2_WITH_TIMEOUT(xs::activeWindow() == win(form), xs::describe(xs::activeWindow()),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 10000);
        b->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(b), 10000);
        QSignalSpy clicked(b, &QAbstractButton::clicked);
        ModalAnswers answers({QStringLiteral("Escape")});
        xw::key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);
        if (button == QLatin1String("open")) {
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen, QStringList{QStringLiteral("QFileDialog")},
                                      10000);
            // The focus is back where it was.
            QTRY_COMPARE_WITH_TIMEOUT(xs::activeWindow(), win(Form2), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(b),
                                      10000);
        } else if (button == QLatin1String("slides")) {
            QTRY_VERIFY_WITH_TIMEOUT(Form3->Timer1->Enabled(), 10000);
            click(b); // stopped again
            QTRY_VERIFY_WITH_TIMEOUT(!Form3->Timer1->Enabled(), 10000);
        } else {
            QVERIFY(TApplication::instance()->terminated());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
    }
};

int main(int argc, char **argv) {
    TWebBrowser::prepareEngine();
    TApplication app(argc, argv);
    createForms(app);
    Form1->Show();
    TestWindows test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windows.moc"
