#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the end of a desktop session, Ctrl+C, a closed terminal) end the
// program the way its own exit command does, so it tidies up after itself. The handler only
// writes the signal's number into a pipe; the event loop reads it and calls `onSignal`.
// A signal the program was started with ignored (nohup) stays ignored. One instance per process.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    TerminationSignals(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignals() override;

private:
    void readPipe();

    std::function<void()> m_onSignal;
    QSocketNotifier *m_notifier = nullptr;
};
