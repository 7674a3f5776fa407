/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback run from the Qt event loop. The handler writes
 * a byte to a pipe, a notifier wakes on it, and readPipe makes the call outside signal context.
 * Pipe and saved handlers are process-wide, so a second object built while one is active does
 * nothing.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};
int s_pipe[2] = {-1, -1};
struct sigaction s_previous[std::size(Handled)];
bool s_installed[std::size(Handled)];

void onSignal(int signal) {
    // Only async-signal-safe calls here. A full pipe already holds a request to end.
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}
} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal_, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal_)) {
    // Non-blocking ends keep a full pipe from stalling the handler and let readPipe's loop end
    // once the pipe is empty.
    if (s_pipe[0] >= 0 || ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(Handled); ++i) {
        // A signal already ignored, as SIGHUP is under nohup, stays ignored.
        s_installed[i] = ::sigaction(Handled[i], nullptr, &s_previous[i]) == 0 &&
                         s_previous[i].sa_handler != SIG_IGN &&
                         ::sigaction(Handled[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    // From here on a signal acts as it would without this object.
    for (size_t i = 0; i < std::size(Handled); ++i) {
        // Handlers go back before the pipe closes; otherwise a late signal could write to a reused
        // descriptor.
        if (s_installed[i])
            ::sigaction(Handled[i], &s_previous[i], nullptr);
        s_installed[i] = false;
    }
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignals::readPipe() {
    char bytes[64];
    bool any = false;
    // Draining merges waiting signals: three bytes give one call.
    while (::read(s_pipe[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any && m_onSignal)
        m_onSignal();
}
