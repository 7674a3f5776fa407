#pragma once

#include <QObject>
#include <QTimer>

// A window's timer: ticks every Interval milliseconds while Enabled. Interval 0 gives no tick
// even while enabled. Enabling starts the wait for the first tick; a new interval restarts it; a
// value equal to the current one changes nothing.
//
// When the system refuses a timer, the setter that tried to start it raises TimerError; the timer
// then stays enabled without ticking until it is disabled (or given a new interval).
class TTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabled)
    Q_PROPERTY(quint32 Interval READ Interval WRITE setInterval)

public:
    explicit TTimer(QObject *parent = nullptr);

    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    quint32 Interval() const { return m_interval; }
    void setInterval(quint32 interval);

    // How a timer is started: starts `timer` with `msec` and tells whether the system gave it a
    // timer. Replaceable so that a refusal, which cannot be provoked on demand, can be tested;
    // setStartFunction(nullptr) puts the real one back. Returns the previous function.
    using StartFunction = bool (*)(QTimer &timer, int msec);
    static StartFunction setStartFunction(StartFunction start);

signals:
    void Timer();

private:
    void update();

    QTimer m_timer;
    bool m_enabled = false;
    quint32 m_interval = 1000;
};
