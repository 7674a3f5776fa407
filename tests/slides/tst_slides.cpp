// The slides window inside the real program: the interval field, the start/stop button and the
// slide timer stepping the Index window's playlist, shown in the real web engine.
#include "BellCounter.h"
#include "Forms.h"
#include "Index.h"
#include "Main.h"
#include "Modal.h"
#include "Program.h"
#include "ShowSlide.h"
#include "TApplication.h"
#include "TWebBrowser.h"
#include "TimerStart.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

namespace {
// The button's caption while no show runs ("Start the show") and while one does ("Finish the
// show"). After a refused start it does not follow the timer's Enabled, which is why the tests
// check both.
const QString Start = QStringLiteral("Начать показ");
const QString Stop = QStringLiteral("Закончить показ");

// The list holds file names as encoded bytes, so paths must be encoded the same way before they
// are added or compared.
QByteArray bytes(const QString &path) {
    return QFile::encodeName(path);
}

TListBox *list() {
    return Form2->ListBox1;
}

QWebEnginePage *page() {
    return Form1->WebBrowser1->view()->page();
}

// Clearing also drops the selection and appending does not make one, so a test has to select an
// entry itself before the show can step.
void setEntries(const QStringList &paths) {
    list()->Clear();
    QList<QByteArray> entries;
    for (const QString &p : paths)
        entries << bytes(p);
    list()->appendMany(entries);
}

// The colour in the middle of what the viewer shows, read from the view itself (a screenshot
// by window id may come out black for web content).
QColor shownColour() {
    const QImage image = Form1->WebBrowser1->view()->grab().toImage();
    // The invalid colour has 0 in each channel, so near matches it with none of the three test
    // colours.
    return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
}

// Allows for small colour shifts on the way through the web engine. Against pure red (255, 0, 0),
// a red of 232 still passes and 231 does not, as the difference must stay below 24.
bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
           qAbs(a.blue() - b.blue()) < 24;
}
} // namespace

// The tests share the program's windows, so the position of the slides window, its interval text
// and the list carry over from one to the next. They run in the order declared, and the first
// needs a window that was never shown. Each test that runs a show fills the list anew, and cleanup
// stops a show that is left over.
class TestSlides : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Paths set once in initTestCase. No file is ever written at "missing".
    QString red, green, blue, missing;

    // One plain colour over the whole picture, so that shownColour can tell which one is shown
    // from a single pixel in the middle.
    QString picture(const QString &name, const QColor &colour) {
        const QString path = dir.filePath(name);
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
        return path;
    }
    // Missing entries are stepped over like any other but show nothing: a fast show to watch.
    QStringList missingEntries(int n) {
        QStringList paths;
        for (int i = 0; i < n; ++i)
            paths << dir.filePath(QStringLiteral("gone-%1.png").arg(i));
        return paths;
    }
    // Typed as a user would, over the selected text, so the interval passes through each shorter
    // number: 400 sets 4 and 40 on the way. A failed check in this helper leaves the helper alone;
    // the test calling it goes on, though it counts as failed.
    void typeInterval(const QString &text) {
        TSpinEdit *field = Form3->SpinEdit1;
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), text);
    }
    void clickButton() { QTest::mouseClick(Form3->Button1, Qt::LeftButton); }
    // Needs a stopped show, because the same button stops a running one. The interval is typed
    // first, so the timer starts with its final value.
    void start(const QString &interval) {
        typeInterval(interval);
        QVERIFY(!Form3->Timer1->Enabled());
        clickButton();
        QVERIFY(Form3->Timer1->Enabled());
        QCOMPARE(Form3->Button1->text(), Stop);
    }
    // Counts ticks from the call on, whether or not they move the selection. That makes it the way
    // to prove that a show is idle rather than stopped.
    void waitTicks(int n) {
        QSignalSpy ticks(Form3->Timer1, &TTimer::Timer);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= n, 10000);
    }

private slots:
    void init() { failOnConnectionWarnings(); }
    void initTestCase() {
        QVERIFY(dir.isValid());
        red = picture(QStringLiteral("red.png"), Qt::red);
        green = picture(QStringLiteral("green.png"), Qt::green);
        blue = picture(QStringLiteral("blue.png"), Qt::blue);
        missing = dir.filePath(QStringLiteral("missing.png"));
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        // Let start-up's activations settle: a late one would take the slides window's first
        // activation away.
        QTRY_VERIFY(QApplication::activeWindow() == Form1 || QApplication::activeWindow() == Form2);
        QTest::qWait(500);
        // The first test checks what the very first showing does, so start-up must not have shown
        // the window already.
        QVERIFY(!Form3->isVisible());
    }

    // A test that fails midway leaves no show running into the next one.
    void cleanup() {
        // Calls the handler directly, so it works even when the window is hidden. It also covers a
        // timer that counts as running but got no ticks.
        if (Form3->Timer1->Enabled())
            Form3->Button1Click();
    }

    // First, while the window has never been shown.
    void firstShowFocusesTheFieldWithItsTextSelected() {
        QCOMPARE(Form3->Timer1->Enabled(), false);
        QCOMPARE(Form3->Timer1->Interval(), 1000u);
        Form2->N6->trigger();
        // Qt counts a tool window active once any window of its owner has the focus: wait for
        // the focus itself.
        QVERIFY(waitForFocus(Form3));
        QCOMPARE(Form3->windowTitle(), QStringLiteral("Слайды"));
        QCOMPARE(Form3->size(), QSize(135, 84));
        // The window manager may place the window some time after it is shown, so the position is
        // waited for while the size is compared at once.
        QTRY_COMPARE(Form3->frameGeometry().topLeft(), QPoint(565, 395));
        QVERIFY(Form3->windowFlags() & Qt::Tool);
        QVERIFY(Form3->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(Form3->focusWidget(), static_cast<QWidget *>(Form3->SpinEdit1));
        QCOMPARE(Form3->SpinEdit1->text(), QStringLiteral("1000"));
        QCOMPARE(Form3->SpinEdit1->selectedText(), QStringLiteral("1000"));
        QCOMPARE(Form3->Button1->text(), Start);
        QCOMPARE(Form3->Label1->text(), QStringLiteral("Время (миллисекунды)"));

        // Shown already: the command neither activates nor raises it.
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        Form2->N6->trigger();
        // Time for an unwanted activation to arrive; without the wait the check below could pass
        // before it came.
        QTest::qWait(300);
        QCOMPARE(QApplication::activeWindow(), static_cast<QWidget *>(Form2));
    }

    void typingOverTheSelectionSetsTheIntervalEachTime() {
        Form3->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        TSpinEdit *field = Form3->SpinEdit1;
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QList<quint32> intervals;
        // Reads the timer during the same signal that sets it. Slots run in the order they were
        // connected, so the window's own handler has already stored the new interval when this one
        // looks.
        QMetaObject::Connection log = connect(field, &TSpinEdit::Change, this,
                                              [&] { intervals << Form3->Timer1->Interval(); });
        QTest::keyClicks(field, QStringLiteral("2500"));
        // The lambda refers to a local list while the field outlives this test, so the connection
        // must not stay behind.
        disconnect(log);
        QCOMPARE(intervals, (QList<quint32>{2, 25, 250, 2500}));
        QCOMPARE(Form3->Timer1->Interval(), 2500u);
    }

    // "bells" also decides the rest: with 1 the key must leave text and interval alone, with 0 it
    // must be taken.
    void refusedKeysBeepAndChangeNothing_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bells");
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << 1;
        QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << 1;
        QTest::newRow("digit, for contrast") << int(Qt::Key_7) << "7" << 0;
    }
    void refusedKeysBeepAndChangeNothing() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, bells);
        BellCounter bell;
        QVERIFY(bell.isValid());
        typeInterval(QStringLiteral("2500"));
        // Throw away bells rung before the key under test, so that they are not counted with it.
        bell.take(0);
        // The text is passed along explicitly, so that Enter reaches the field with the "\r" a
        // keyboard would send.
        QTest::sendKeyEvent(QTest::Click, Form3->SpinEdit1, Qt::Key(key), text, Qt::NoModifier);
        QCOMPARE(bell.take(), bells);
        // The cursor stands after the typed 2500, so an accepted 7 makes 25007. The interval must
        // match the text in both cases.
        const QString expected = bells ? QStringLiteral("2500") : QStringLiteral("25007");
        QCOMPARE(Form3->SpinEdit1->text(), expected);
        QCOMPARE(Form3->Timer1->Interval(), quint32(expected.toUInt()));
        QVERIFY(!Form3->Timer1->Enabled());
    }

    void outOfRangeStandsUntilTheFocusMovesToTheButton() {
        // Twice the maximum of 100000000, yet both the field and the timer take it for as long as
        // the field is being edited.
        typeInterval(QStringLiteral("200000000"));
        QCOMPARE(Form3->Timer1->Interval(), 200000000u);
        // Another window taking the focus is no leaving of the field.
        Form2->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form2));
        QCOMPARE(Form3->SpinEdit1->text(), QStringLiteral("200000000"));
        Form3->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form3->SpinEdit1));
        QCOMPARE(Form3->Timer1->Interval(), 200000000u);
        // Moving on to the button inside the same window is what corrects the text, and the timer
        // follows with the corrected value.
        QTest::keyClick(Form3->SpinEdit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Form3->Button1));
        QCOMPARE(Form3->SpinEdit1->text(), QStringLiteral("100000000"));
        QCOMPARE(Form3->Timer1->Interval(), 100000000u);
        QVERIFY(!Form3->Timer1->Enabled());
    }

    void zeroHoldsTheRunningShowUntilCorrectedToOne() {
        // At 50 ms a step, 30 entries last about a second and a half. That leaves room to halt the
        // show before it reaches the end, where standing still would prove nothing.
        setEntries(missingEntries(30));
        list()->select(0);
        start(QStringLiteral("50"));
        QTRY_VERIFY(list()->ItemIndex() >= 1);
        typeInterval(QStringLiteral("0"));
        QCOMPARE(Form3->Timer1->Interval(), 0u);
        const int held = list()->ItemIndex();
        // Eight times the old interval: a timer still ticking at 50 ms would have moved the
        // selection by now. At 0 the show stays switched on but does not step.
        QTest::qWait(400);
        QCOMPARE(list()->ItemIndex(), held);
        QVERIFY(Form3->Timer1->Enabled());
        // Tab to the button corrects the text to the minimum, and the show steps at once.
        QTest::keyClick(Form3->SpinEdit1, Qt::Key_Tab);
        QCOMPARE(Form3->SpinEdit1->text(), QStringLiteral("1"));
        QCOMPARE(Form3->Timer1->Interval(), 1u);
        // Entry 29 is the last of the 30, reached from wherever the show was held.
        QTRY_COMPARE(list()->ItemIndex(), 29);
        clickButton();
        QVERIFY(!Form3->Timer1->Enabled());
        QCOMPARE(Form3->Button1->text(), Start);
    }

    void stepsToTheLastEntryAndStaysRunning() {
        setEntries({red, green, blue});
        list()->select(0);
        QSignalSpy loads(page(), &QWebEnginePage::loadStarted);
        start(QStringLiteral("300"));
        // Starting shows nothing at once.
        QTest::qWait(100);
        QCOMPARE(list()->ItemIndex(), 0);
        QCOMPARE(loads.count(), 0);
        QTRY_COMPARE(list()->ItemIndex(), 1);
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(green));
        QTRY_COMPARE(list()->ItemIndex(), 2);
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(blue));
        const int shown = loads.count();
        // On the last entry the ticks go on, but they neither wrap round to the first entry nor
        // load the last one again.
        waitTicks(3);
        QCOMPARE(list()->ItemIndex(), 2);
        QCOMPARE(loads.count(), shown);
        QVERIFY(Form3->Timer1->Enabled());
        QCOMPARE(Form3->Button1->text(), Stop);
        // Stopping leaves selection and viewer as they are.
        clickButton();
        QCOMPARE(Form3->Button1->text(), Start);
        // Longer than the interval, so a timer that had not really stopped would have ticked once
        // more.
        QTest::qWait(500);
        QCOMPARE(list()->ItemIndex(), 2);
        QCOMPARE(page()->url(), QUrl::fromLocalFile(blue));
    }

    void missingFileIsSelectedButNotShown() {
        setEntries({red, missing, green});
        list()->select(0);
        // Selecting from code raises no click, so the handler is called directly to bring the red
        // picture into the viewer.
        Form2->ListBox1Click();
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(red));
        start(QStringLiteral("400"));
        QSignalSpy loads(page(), &QWebEnginePage::loadStarted);
        QTRY_COMPARE(list()->ItemIndex(), 1);
        // Checked while the missing entry is selected, before the next tick 400 ms later loads
        // green. The viewer must keep the last picture that could be shown.
        QCOMPARE(loads.count(), 0);
        QCOMPARE(page()->url(), QUrl::fromLocalFile(red));
        QTRY_COMPARE(list()->ItemIndex(), 2);
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(green));
        clickButton();
    }

    void appendingAfterTheLastSelectedLetsItStepOn() {
        setEntries(missingEntries(2));
        list()->select(1);
        // The show starts on the last entry, so its first ticks find nowhere to go.
        start(QStringLiteral("100"));
        waitTicks(3);
        QCOMPARE(list()->ItemIndex(), 1);
        // The selection stays on entry 1, which is no longer the last, so the next tick can step
        // to 2 without a restart.
        list()->appendMany({bytes(red), bytes(green)});
        QTRY_COMPARE(list()->ItemIndex(), 2);
        QTRY_COMPARE(list()->ItemIndex(), 3);
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(green));
        clickButton();
    }

    void clearingMakesItIdleUntilAnEntryIsSelected() {
        setEntries(missingEntries(3));
        list()->select(0);
        start(QStringLiteral("100"));
        QTRY_COMPARE(list()->ItemIndex(), 1);
        QTest::mouseClick(Form2->BitBtn1, Qt::LeftButton);
        QCOMPARE(list()->Count(), 0);
        waitTicks(3);
        // With nothing selected a tick must not pick an entry by itself, neither in the empty list
        // nor, below, once there are entries again.
        QCOMPARE(list()->ItemIndex(), -1);
        list()->appendMany({bytes(red), bytes(green), bytes(blue)});
        waitTicks(3);
        QCOMPARE(list()->ItemIndex(), -1);
        QVERIFY(Form3->Timer1->Enabled());
        // The user's pick is shown at once and the show steps on from it.
        const QRect row = list()->visualRect(list()->model()->index(0, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(red));
        QTRY_COMPARE(list()->ItemIndex(), 2);
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(blue));
        // The click in the list made its window the active one; come back before using the button.
        Form3->activateWindow();
        clickButton();
    }

    void newIntervalWhileRunningRestartsTheWait() {
        setEntries(missingEntries(10));
        list()->select(0);
        start(QStringLiteral("300"));
        // Ordered against reference timers of the same precise kind, so that a loaded machine
        // delays all alike: at 200 ms after a step the interval becomes 400, so the next step is
        // due 400 ms after the change, not 100 ms.
        QStringList log;
        // Declared after the log, so it is destroyed first. Its end cuts the connection and the
        // pending timers, so no lambda can reach the log or this object once the test has
        // returned.
        QObject context;
        connect(Form3->Timer1, &TTimer::Timer, &context, [&] {
            log << QStringLiteral("step");
            // The first step sets off the change and the two reference marks; later steps are just
            // logged.
            if (log.size() != 1)
                return;
            QTimer::singleShot(200, Qt::PreciseTimer, &context, [&] {
                typeInterval(QStringLiteral("400"));
                log << QStringLiteral("change");
                QTimer::singleShot(300, Qt::PreciseTimer, &context,
                                   [&] { log << QStringLiteral("300 ms"); });
                QTimer::singleShot(500, Qt::PreciseTimer, &context,
                                   [&] { log << QStringLiteral("500 ms"); });
            });
        });
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("500 ms")), 5000);
        // Counted from the first step: change at 200 ms, first mark at 500, second step at 600,
        // second mark at 700. Had the old wait run on, the step would have come at 300, ahead of
        // the first mark. The log is compared before another step is due at 1000.
        QCOMPARE(log, (QStringList{"step", "change", "300 ms", "step", "500 ms"}));
        clickButton();
    }

    void ticksGoOnWhileModal_data() {
        QTest::addColumn<QString>("modal");
        QTest::newRow("error box") << "error box";
        QTest::newRow("open-file dialog") << "open-file dialog";
    }
    void ticksGoOnWhileModal() {
        QFETCH(QString, modal);
        // Enough entries for about two seconds at 20 ms, so the show does not reach its end while
        // the box is open.
        setEntries(missingEntries(100));
        list()->select(0);
        start(QStringLiteral("20"));
        int atOpen = -1, whileOpen = -1;
        // Arranged beforehand, because the checks below read both values as soon as the call that
        // opens the box has returned.
        whenModalOpens([&](QWidget *box) {
            atOpen = list()->ItemIndex();
            // Ticks while the box is open, however slowly a busy machine lets them come.
            QElapsedTimer open;
            open.start();
            // Opened on entry 3, say, the loop runs until entry 9 is selected, which satisfies the
            // check for more than 8. The time limit turns a stalled show into a failure instead of
            // a hang.
            while (list()->ItemIndex() <= atOpen + 5 && open.elapsed() < 10000)
                QTest::qWait(20);
            whileOpen = list()->ItemIndex();
            box->close();
        });
        if (modal == "error box")
            TApplication::instance()->showError(QStringLiteral("Something failed"));
        else
            Form2->Button1Click();
        // Still -1 if no modal window ever opened.
        QVERIFY(atOpen >= 0);
        QVERIFY2(whileOpen > atOpen + 5,
                 qPrintable(QStringLiteral("%1 -> %2").arg(atOpen).arg(whileOpen)));
        Form3->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        clickButton();
    }

    // Removing the selected entry selects the next one without showing it; the show goes on
    // from there, and idles once the new last entry is selected.
    void removingWhileRunningGoesOnFromTheNewSelection() {
        setEntries({red, green, blue});
        list()->select(0);
        Form2->ListBox1Click();
        QTRY_COMPARE(page()->url(), QUrl::fromLocalFile(red));
        start(QStringLiteral("400"));
        // Watched from after red has arrived, so the first address recorded is the one the show
        // itself brings up.
        QSignalSpy shown(page(), &QWebEnginePage::urlChanged);
        QSignalSpy clicks(list(), &TListBox::Click);
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(list()->Count(), 2);
        QCOMPARE(list()->entry(0), bytes(green));
        // Red is gone and green has moved up to 0, selected but not shown. The next tick goes to
        // 1, which is blue, so green never reaches the viewer.
        QCOMPARE(list()->ItemIndex(), 0);
        QTRY_COMPARE(list()->ItemIndex(), 1);
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().first().toUrl(), QUrl::fromLocalFile(blue)); // green was skipped
        QTest::keyClick(list(), Qt::Key_Delete); // blue goes: green, the new last, is selected
        QCOMPARE(list()->Count(), 1);
        QCOMPARE(list()->ItemIndex(), 0);
        shown.clear();
        waitTicks(3);
        QCOMPARE(list()->ItemIndex(), 0);
        QCOMPARE(shown.count(), 0);
        // Neither the removals nor the show's own step raised the list's click, although that step
        // did change the viewer.
        QCOMPARE(clicks.count(), 0);
        QVERIFY(Form3->Timer1->Enabled());
        clickButton();
    }

    void hidingTheWindowKeepsTheShowRunning() {
        setEntries(missingEntries(100));
        list()->select(0);
        start(QStringLiteral("20"));
        // The target follows from where the first test found the window: 565 + 40 = 605 and 395 -
        // 30 = 365. A test in between that moved it would break this.
        Form3->move(Form3->pos() + QPoint(40, -30));
        QTRY_COMPARE(Form3->frameGeometry().topLeft(), QPoint(605, 365));
        // Closing just hides the window: the form, its timer and its position are used again
        // below.
        QVERIFY(Form3->close());
        QVERIFY(!Form3->isVisible());
        const int atHide = list()->ItemIndex();
        QTRY_VERIFY_WITH_TIMEOUT(list()->ItemIndex() > atHide + 5, 10000);
        QVERIFY(Form3->Timer1->Enabled());
        // Shown again where it was left, saying the show runs.
        Form2->N6->trigger();
        QVERIFY(QTest::qWaitForWindowActive(Form3));
        QTRY_COMPARE(Form3->frameGeometry().topLeft(), QPoint(605, 365));
        QCOMPARE(Form3->Button1->text(), Stop);
        clickButton();
        QCOMPARE(Form3->Button1->text(), Start);
    }

    void refusedTimer() {
        setEntries(missingEntries(5));
        list()->select(0);
        typeInterval(QStringLiteral("20"));
        {
            // While this object lives, starting the timer reports failure. The block ends its
            // life, so the click after it can succeed.
            StartFunctionGuard refuse([](QTimer &, int) { return false; });
            QString message;
            whenModalOpens([&](QWidget *box) {
                if (auto *b = qobject_cast<QMessageBox *>(box))
                    message = b->text();
            });
            // The error stays inside the click's handler: the button takes the release as usual.
            QTest::failOnWarning(
                QRegularExpression(QStringLiteral("not accepted by receiving widget")));
            // First of three clicks. This one fails with a message but leaves the timer switched
            // on, the second switches it off, and the third, after the block, really starts it.
            clickButton();
            QCOMPARE(message, QStringLiteral("Not enough timers available."));
            QVERIFY(!Form3->Button1->isDown());
            // Counts as running without ticking; the caption stays.
            QVERIFY(Form3->Timer1->Enabled());
            QCOMPARE(Form3->Button1->text(), Start);
            // Ten intervals of 20 ms; a timer that had started after all would have stepped.
            QTest::qWait(200);
            QCOMPARE(list()->ItemIndex(), 0);
            // The next click switches it off quietly; the caption stays.
            clickButton();
            QVERIFY(!QApplication::activeModalWidget());
            QVERIFY(!Form3->Timer1->Enabled());
            QCOMPARE(Form3->Button1->text(), Start);
        }
        // The click after that tries again.
        clickButton();
        QVERIFY(Form3->Timer1->Enabled());
        QCOMPARE(Form3->Button1->text(), Stop);
        // Entry 4 is the last of the five, so the retried timer really ticks.
        QTRY_COMPARE(list()->ItemIndex(), 4);
        clickButton();
    }

    void refusedTimerOnANewIntervalWhileRunning() {
        // Enough entries that the show cannot reach the end before the key is pressed; otherwise
        // the unmoving selection below would prove nothing.
        setEntries(missingEntries(200));
        list()->select(0);
        start(QStringLiteral("20"));
        QTRY_VERIFY(list()->ItemIndex() > 0);
        {
            StartFunctionGuard refuse([](QTimer &, int) { return false; });
            QString message;
            whenModalOpens([&](QWidget *box) {
                if (auto *b = qobject_cast<QMessageBox *>(box))
                    message = b->text();
            });
            // The error stays inside the field's handler: the field takes the key as usual.
            QTest::failOnWarning(
                QRegularExpression(QStringLiteral("not accepted by receiving widget")));
            // The key goes in after the 20 already there, giving 205. Changing the interval of a
            // running show needs a new timer start, and that start is refused.
            QTest::keyClick(Form3->SpinEdit1, Qt::Key_5);
            QCOMPARE(message, QStringLiteral("Not enough timers available."));
            QCOMPARE(Form3->SpinEdit1->text(), QStringLiteral("205"));
            QCOMPARE(Form3->SpinEdit1->displayText(), QStringLiteral("205"));
            QCOMPARE(Form3->Timer1->Interval(), 205u);
            // Still running, without ticks.
            QVERIFY(Form3->Timer1->Enabled());
            QCOMPARE(Form3->Button1->text(), Stop);
            const int held = list()->ItemIndex();
            // Longer than both the old 20 ms and the new 205 ms, so neither an old timer left
            // running nor a new one could go unnoticed.
            QTest::qWait(300);
            QCOMPARE(list()->ItemIndex(), held);
        }
        // The next change of the interval gets a timer again.
        QTest::keyClick(Form3->SpinEdit1, Qt::Key_Backspace);
        QCOMPARE(Form3->Timer1->Interval(), 20u);
        const int resumed = list()->ItemIndex();
        QTRY_VERIFY(list()->ItemIndex() > resumed + 3);
        clickButton();
    }

    void showPaintsEachPictureInTurn() {
        setEntries({red, green, blue});
        list()->select(0);
        Form2->ListBox1Click();
        // Red must really be painted before the show starts, since the record below begins with
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(near(shownColour(), Qt::red), 10000);
        QList<QColor> seen{Qt::red};
        // Each picture stays for 1500 ms while the view is read about every 50 ms, so none can
        // slip by between two looks.
        start(QStringLiteral("1500"));
        QElapsedTimer waited;
        waited.start();
        while (!near(seen.back(), Qt::blue) && waited.elapsed() < 15000) {
            const QColor now = shownColour();
            // Record a colour when it differs from the last one and is one of the three. A blank
            // page or a half-finished change between two pictures is passed over.
            if (!near(now, seen.back()) &&
                (near(now, Qt::red) || near(now, Qt::green) || near(now, Qt::blue)))
                seen << now;
            QTest::qWait(50);
        }
        clickButton();
        // Exactly red, green and blue: an earlier picture flashing up again would have made the
        // record longer.
        QCOMPARE(seen.size(), 3);
        QVERIFY(near(seen[1], Qt::green));
        QVERIFY(near(seen[2], Qt::blue));
    }
};

int main(int argc, char **argv) {
    return runTests<TestSlides>(argc, argv);
}
#include "tst_slides.moc"
