// SIGTERM and SIGHUP as the end of a visit.
#include "host/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr int end_signals[] = {SIGTERM, SIGHUP};

// What the handler touches: set before it is installed, fixed while it is.
volatile sig_atomic_t caught_signal = 0;
int wake_read_fd = -1;
int wake_write_fd = -1;
struct sigaction previous_actions[NSIG];
bool handled[NSIG];

// The first signal asks the program to end; the same signal again does what
// it did before (ends the process), should the program not end.
void on_end_signal(int signal_number) {
    int saved_errno = errno;
    if (caught_signal == 0) caught_signal = signal_number;
    ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    char byte = 1;
    ssize_t ignored = ::write(wake_write_fd, &byte, 1);
    (void)ignored;
    errno = saved_errno;
}

}  // namespace

EndSignals::EndSignals(pc::Machine& machine) : machine_(machine) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
    caught_signal = 0;
    for (int signal_number : end_signals) {
        struct sigaction action {};
        action.sa_handler = on_end_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal_number, nullptr, &previous_actions[signal_number]);
        handled[signal_number] = previous_actions[signal_number].sa_handler != SIG_IGN;
        if (handled[signal_number]) ::sigaction(signal_number, &action, nullptr);
    }
}

EndSignals::~EndSignals() {
    if (wake_read_fd < 0) return;
    for (int signal_number : end_signals)
        if (handled[signal_number])
            ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    ::close(wake_read_fd);
    ::close(wake_write_fd);
    wake_read_fd = wake_write_fd = -1;
}

void EndSignals::service() {
    char bytes[16];
    while (::read(wake_read_fd, bytes, sizeof bytes) > 0) {
    }
    if (caught_signal == 0) return;
    machine_.request_end(caught_signal == SIGTERM ? dos::EndRequest::shutdown
                                                  : dos::EndRequest::hang_up);
}

int EndSignals::wait_handle() const { return wake_read_fd; }

}  // namespace host
