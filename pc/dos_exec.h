// Running a host program for DOS exec: the terminal handed over and taken back.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

// Runs `program` (a host path, or a name looked up on PATH) with `arguments`
// split at blanks, calling hooks->before_exec() first and after_exec() once
// it has ended (hooks may be nullptr). The words are handed over as they are,
// never to a shell. The child's standard handles are the controlling
// terminal, or /dev/null without one, never the caller's line, and it
// inherits no other descriptor of the door. Returns the exit code (128 + the
// signal for a program that a signal ended), or -1 with `error` set to a DOS
// error when it could not be started.
int run_host_program(const char* program, const char* arguments, ExecHooks* hooks, uint16_t& error);

}  // namespace pc
