// Runs a DOS program on a PC that the settings wire to Linux.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

// Reads the settings, opens the callers' lines (a listening line waits for
// its caller first), builds the PC on the real clock, shows its screen on
// the sysop's terminal unless it runs headless, and runs `program_main`
// with the command line through the PC's loader. Returns its exit code, or
// 1 when the settings or a line stop the start (with a message on stderr).
int run_on_host(pc::Machine::ProgramMain program_main, int argc, char** argv);

// What a board's log gets of a run that ended with a non-zero exit code:
// the end of the program's DOS console text (its last 25 lines), without
// escape sequences, in UTF-8.
std::string console_text_for_log(const std::string& console_output);

// Whether a run's DOS console text is a message rather than screens: a
// failed start only writes plain text, while a visit draws its screens with
// escape sequences. A visit cut off (exit code 1) leaves nothing in the log.
bool console_output_is_a_message(const std::string& console_output);

}  // namespace host
