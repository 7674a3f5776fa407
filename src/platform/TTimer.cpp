#include "TTimer.h"

#include "Exception.h"

#include <climits>

namespace {
bool startSystemTimer(QTimer &timer, int msec) {
    timer.start(msec);
    // A refused start leaves timer id 0 behind while isActive() still says true, so the id is
    // the only reliable sign.
    return timer.timerId() > 0;
}

TTimer::StartFunction startFunction = startSystemTimer;
} // namespace

TTimer::TTimer(QObject *parent) : QObject(parent), m_timer(this) {
    // A coarse timer may slip by 5 % of the interval, which a slide show of long intervals shows.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TTimer::Timer);
}

void TTimer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void TTimer::setInterval(quint32 interval) {
    if (interval == m_interval)
        return;
    m_interval = interval;
    update();
}

TTimer::StartFunction TTimer::setStartFunction(StartFunction start) {
    StartFunction previous = startFunction;
    startFunction = start ? start : startSystemTimer;
    return previous;
}

void TTimer::update() {
    m_timer.stop();
    if (!m_enabled || m_interval == 0)
        return;
    // QTimer takes a signed int. Longer intervals (only a negative number typed into an interval
    // field gives them) are clamped to INT_MAX ms, about 24.8 days, rather than wrapped around to
    // a negative and refused one.
    const int msec = m_interval > quint32(INT_MAX) ? INT_MAX : int(m_interval);
    if (!startFunction(m_timer, msec)) {
        m_timer.stop();
        throw notEnoughTimers();
    }
}
