// Puts terminals back as they were on every way out: a normal end, a failed
// start, a fatal signal or a crash.
#pragma once

#include <termios.h>

#include <string>

namespace host {

// Remembers the mode of terminal `fd` as it is now, and `reset` (bytes that
// take a full-screen program's settings off the terminal), so that both are
// put back if the process dies. Returns a slot for forget_terminal, or -1
// when `fd` is not a terminal or all slots are taken.
int guard_terminal(int fd, const std::string& reset = {});
// The same with the mode to put back given, as read before a change.
int guard_terminal(int fd, const termios& mode, const std::string& reset);

// Puts one guarded terminal back now and stops guarding it.
void restore_terminal(int slot);

// Puts every guarded terminal back; safe inside a signal handler.
void restore_all_terminals();

}  // namespace host
