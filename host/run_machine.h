// Runs a DOS program on a PC that the settings wire to Linux.
#pragma once

#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

// One argument of the DOS program: `text`, followed, when `host_path` is
// set, by that Linux path as the PC reaches it: on the drive that stands
// for the Linux root (the last letter that no PEST_DRIVE_ setting takes),
// as in Z:/srv/bbs/node1/door32.sys.
struct ProgramArgument {
    std::string text;
    std::string host_path;
};

// A variable of the program's environment whose value is a Linux path, set
// to that path as the PC reaches it.
struct ProgramPath {
    std::string name;
    std::string host_path;
};

struct ProgramRun {
    std::vector<ProgramArgument> arguments;  // the program's name first
    std::vector<ProgramPath> environment;
};

// Whether the mistakes of a board's wiring end the run: PEST_ variables
// that are no settings or are empty, ports opened with no line attached.
// A plain PC (none) takes the settings it knows and lets a port without a
// line read as no carrier.
enum class WiringChecks {
    none,
    strict,
};

// Reads the settings, opens the callers' lines (a listening line waits for
// its caller first), builds the PC on the real clock, shows its screen on
// the sysop's terminal unless it runs headless, and runs `program_main`
// with the arguments and environment of `program` through the PC's loader.
// Returns its exit code, or exit_code::failed_start when a setting is
// malformed or a line will not open. With strict checks, also
// exit_code::setting for an unknown or empty PEST_ variable and
// exit_code::unwired_port when the program opens a port that no setting
// attaches a line to. Each comes with a message on stderr; the wiring
// mistakes' also go to the callers' lines that are open.
int run_on_host(pc::Machine::ProgramMain program_main, const ProgramRun& program,
                WiringChecks checks);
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
