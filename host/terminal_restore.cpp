// Puts terminals back as they were on every way out.
#include "host/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace host {

namespace {

// Fixed slots, so that the signal handler touches no allocated memory.
struct GuardedTerminal {
    std::atomic<bool> in_use{false};
    int fd = -1;
    termios mode{};
    char reset[256] = {};
    size_t reset_length = 0;
};

GuardedTerminal slots[4];

constexpr int fatal_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_actions[NSIG];

void put_back(GuardedTerminal& slot) {
    if (slot.reset_length > 0) {
        ssize_t ignored = ::write(slot.fd, slot.reset, slot.reset_length);
        (void)ignored;
    }
    ::tcsetattr(slot.fd, TCSANOW, &slot.mode);
}

// Puts the terminals back, then lets the signal do what it did before: end
// the process, or reach a handler that was there first (a sanitizer's).
void on_fatal_signal(int signal_number) {
    restore_all_terminals();
    ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    ::raise(signal_number);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal_number : fatal_signals) {
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        ::sigaction(signal_number, &action, &previous_actions[signal_number]);
        // A signal that the parent told us to ignore (nohup) stays ignored.
        if (previous_actions[signal_number].sa_handler == SIG_IGN)
            ::sigaction(signal_number, &previous_actions[signal_number], nullptr);
    }
    std::atexit(restore_all_terminals);
}

}  // namespace

int guard_terminal(int fd, const std::string& reset) {
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) return -1;
    return guard_terminal(fd, mode, reset);
}

int guard_terminal(int fd, const termios& mode, const std::string& reset) {
    for (int index = 0; index < int(std::size(slots)); ++index) {
        GuardedTerminal& slot = slots[index];
        if (slot.in_use) continue;
        slot.fd = fd;
        slot.mode = mode;
        slot.reset_length = std::min(reset.size(), sizeof slot.reset);
        std::memcpy(slot.reset, reset.data(), slot.reset_length);
        install_handlers();
        slot.in_use = true;
        return index;
    }
    return -1;
}

void restore_terminal(int slot) {
    if (slot < 0 || slot >= int(std::size(slots)) || !slots[slot].in_use) return;
    slots[slot].in_use = false;
    put_back(slots[slot]);
}

void restore_all_terminals() {
    for (GuardedTerminal& slot : slots) {
        if (slot.in_use.exchange(false)) put_back(slot);
    }
}

}  // namespace host
