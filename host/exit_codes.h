// The exit codes with which pestdoor tells a board that it was wired wrongly.
//
// 0 and 1 are the door's own (an orderly end; a visit cut off at the main
// menu or a start the door itself refused). The codes below are distinct, so
// a board's log tells a wiring mistake from a caller who left.
#pragma once

namespace host::exit_code {

constexpr int failed_start = 1;   // also a malformed setting, or a line that will not open
constexpr int usage = 2;          // no arguments, or an option pestdoor does not know
constexpr int configuration = 3;  // the door's own: its configuration file cannot be used
constexpr int setting = 4;        // a PEST_ variable that is no setting, or one left empty
constexpr int unwired_port = 5;   // the door opened a port that no setting attaches a line to

// The codes whose message also goes to the callers' lines.
inline bool is_wiring_mistake(int code) { return code >= usage && code <= unwired_port; }

}  // namespace host::exit_code
