#include "Exception.h"
#include "TTimer.h"
#include "TimerStart.h"

#include <QElapsedTimer>
#include <QtTest>

#include <thread>

// Timing is checked by order against reference timers of the same (precise) kind: the event loop
// fires overdue timers in the order of their deadlines, so the order holds on a loaded machine
// where measured delays would not.
class TimerTest : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void enablingStartsTheWait();
    void zeroIntervalGivesNoTick_data();
    void zeroIntervalGivesNoTick();
    void newIntervalRestartsTheWait();
    void sameIntervalKeepsTheWait();
    void intervalAboveIntMaxIsAccepted_data();
    void intervalAboveIntMaxIsAccepted();
    void refusedBySystem();
    void refusedTimerStaysEnabledWithoutTicks();
};

namespace {
// Appends `name` to `log` after `msec`, as long as `context` lives.
void markAfter(int msec, QObject *context, QStringList &log, const QString &name) {
    QTimer::singleShot(msec, Qt::PreciseTimer, context, [&log, name] { log << name; });
}

void logTicks(TTimer &timer, QObject *context, QStringList &log) {
    QObject::connect(&timer, &TTimer::Timer, context, [&log] { log << "tick"; });
}

} // namespace

void TimerTest::defaults() {
    TTimer timer;
    QCOMPARE(timer.Enabled(), false);
    QCOMPARE(timer.Interval(), 1000u);

    // Disabled, it does not tick whatever the interval.
    QObject context;
    QStringList log;
    logTicks(timer, &context, log);
    timer.setInterval(10);
    markAfter(200, &context, log, "mark");
    QTRY_VERIFY(log.contains("mark"));
    QCOMPARE(log, QStringList{"mark"});
}

void TimerTest::enablingStartsTheWait() {
    TTimer timer;
    QObject context;
    QStringList log;
    qint64 firstTick = -1;
    QElapsedTimer clock;
    connect(&timer, &TTimer::Timer, &context, [&] {
        log << "tick";
        if (firstTick < 0)
            firstTick = clock.elapsed();
    });
    timer.setInterval(200);
    clock.start();
    timer.setEnabled(true);
    markAfter(100, &context, log, "half");
    QTRY_VERIFY(log.count("tick") >= 2);
    QCOMPARE(log.mid(0, 3), (QStringList{"half", "tick", "tick"}));
    QVERIFY2(firstTick >= 190, qPrintable(QString::number(firstTick)));

    // Disabling stops the ticks.
    timer.setEnabled(false);
    log.clear();
    markAfter(500, &context, log, "mark");
    QTRY_VERIFY(log.contains("mark"));
    QCOMPARE(log, QStringList{"mark"});
}

void TimerTest::zeroIntervalGivesNoTick_data() {
    QTest::addColumn<bool>("zeroWhileRunning");
    QTest::newRow("enabled at interval 0") << false;
    QTest::newRow("interval set to 0 while ticking") << true;
}

void TimerTest::zeroIntervalGivesNoTick() {
    QFETCH(bool, zeroWhileRunning);
    TTimer timer;
    QObject context;
    QStringList log;
    logTicks(timer, &context, log);
    if (zeroWhileRunning) {
        timer.setInterval(20);
        timer.setEnabled(true);
        QTRY_VERIFY(log.contains("tick"));
        timer.setInterval(0);
    } else {
        timer.setInterval(0);
        timer.setEnabled(true);
    }
    QCOMPARE(timer.Enabled(), true);
    log.clear();
    markAfter(300, &context, log, "mark");
    QTRY_VERIFY(log.contains("mark"));
    QCOMPARE(log, QStringList{"mark"});

    // Still enabled: a real interval brings the ticks.
    timer.setInterval(20);
    QTRY_VERIFY(log.count("tick") >= 3);
}

void TimerTest::newIntervalRestartsTheWait() {
    TTimer timer;
    QObject context;
    QStringList log;
    QElapsedTimer sinceChange;
    qint64 tickAfterChange = -1;
    connect(&timer, &TTimer::Timer, &context, [&] {
        log << "tick";
        if (tickAfterChange < 0)
            tickAfterChange = sinceChange.elapsed();
    });
    timer.setInterval(300);
    timer.setEnabled(true);
    QTimer::singleShot(150, Qt::PreciseTimer, &context, [&] {
        log << "change";
        sinceChange.start();
        timer.setInterval(400);
    });
    // Without the restart the tick would come at 300 ms, before this mark; with it at 550 ms.
    markAfter(450, &context, log, "old wait over");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("tick"), 10000);
    QCOMPARE(log.mid(0, 3), (QStringList{"change", "old wait over", "tick"}));
    QVERIFY2(tickAfterChange >= 390, qPrintable(QString::number(tickAfterChange)));
}

void TimerTest::sameIntervalKeepsTheWait() {
    TTimer timer;
    QObject context;
    QStringList log;
    logTicks(timer, &context, log);
    timer.setInterval(300);
    timer.setEnabled(true);
    QTimer::singleShot(150, Qt::PreciseTimer, &context, [&] {
        log << "same";
        timer.setInterval(300);
    });
    // The kept wait ticks at 300 ms, before this mark; a restarted one would tick at 450 ms.
    markAfter(400, &context, log, "mark");
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("mark") && log.contains("tick"), 10000);
    QCOMPARE(log.mid(0, 3), (QStringList{"same", "tick", "mark"}));
}

void TimerTest::intervalAboveIntMaxIsAccepted_data() {
    QTest::addColumn<quint32>("interval");
    QTest::newRow("2^31") << 2147483648u;
    QTest::newRow("2^32 - 1") << 4294967295u;
}

void TimerTest::intervalAboveIntMaxIsAccepted() {
    QFETCH(quint32, interval);
    TTimer timer;
    QObject context;
    QStringList log;
    logTicks(timer, &context, log);
    timer.setInterval(interval);
    timer.setEnabled(true); // would raise if the interval reached the system timer negative
    QCOMPARE(timer.Interval(), interval);
    markAfter(200, &context, log, "mark");
    QTRY_VERIFY(log.contains("mark"));
    QCOMPARE(log, QStringList{"mark"});
}

void TimerTest::refusedBySystem() {
    // A thread without an event loop is the one place where the system refuses a timer on
    // demand; the refusal goes through the same check as an exhausted system would.
    QString firstError, retryError;
    bool enabledAfterRefusal = false, disabledQuietly = false;
    QTest::ignoreMessage(QtWarningMsg,
                         "QObject::startTimer: Timers can only be used with threads started with "
                         "QThread");
    QTest::ignoreMessage(QtWarningMsg,
                         "QObject::startTimer: Timers can only be used with threads started with "
                         "QThread");
    std::thread worker([&] {
        TTimer timer;
        timer.setInterval(10);
        try {
            timer.setEnabled(true);
        } catch (const TimerError &e) {
            firstError = e.message();
        }
        enabledAfterRefusal = timer.Enabled();
        try {
            timer.setEnabled(false);
            disabledQuietly = true;
        } catch (const Exception &) {
        }
        try {
            timer.setEnabled(true);
        } catch (const TimerError &e) {
            retryError = e.message();
        }
    });
    worker.join();
    QCOMPARE(firstError, "Not enough timers available");
    QVERIFY(enabledAfterRefusal);
    QVERIFY(disabledQuietly);
    QCOMPARE(retryError, "Not enough timers available");
}

void TimerTest::refusedTimerStaysEnabledWithoutTicks() {
    StartFunctionGuard refuse([](QTimer &, int) { return false; });
    TTimer timer;
    QObject context;
    QStringList log;
    logTicks(timer, &context, log);
    timer.setInterval(10);
    QVERIFY_THROWS_EXCEPTION(TimerError, timer.setEnabled(true));
    QCOMPARE(timer.Enabled(), true);
    // Enabling what counts as enabled tries nothing.
    timer.setEnabled(true);
    // A new interval tries again.
    QVERIFY_THROWS_EXCEPTION(TimerError, timer.setInterval(20));
    markAfter(200, &context, log, "mark");
    QTRY_VERIFY(log.contains("mark"));
    QCOMPARE(log, QStringList{"mark"});

    timer.setEnabled(false);
    TTimer::setStartFunction(nullptr);
    timer.setEnabled(true);
    QTRY_VERIFY(log.count("tick") >= 2);
}

QTEST_GUILESS_MAIN(TimerTest)
#include "tst_timer.moc"
