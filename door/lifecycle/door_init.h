// The start and the end of a door run: door_init and door_exit.
#pragma once

#include "door/door_state.h"

// What door_init returns; the application shows a text for each failure.
enum DoorInitCode : int {
    door_init_ok = 0,
    door_init_cannot_open = 1,        // the drop file cannot be opened
    door_init_cannot_read = 2,        // unreadable, empty, or an implausible PCBOARD.SYS
    door_init_unknown_kind = 3,       // the path names none of the kinds
    door_init_users_cannot_open = 4,  // the users file cannot be opened
    door_init_users_no_record = 5,    // the caller's record cannot be reached
    door_init_users_cannot_read = 6,  // the caller's record cannot be read
    door_init_port_syntax = 7,        // a malformed port specification
    door_init_no_fossil = 8,   // a FOSSIL port or inherited socket asked for, no driver answers
    door_init_no_memory = 9,   // no buffer for the drop file or the users record
    door_init_no_screen = 10,  // a local call, and nothing shows the PC's screen
};

// The texts that name each kind of drop file, tried in this order anywhere
// in the path.
struct DropFileKindName {
    const char* text;
    DropFileKind kind;
};
constexpr DropFileKindName drop_file_kind_names[] = {
    {"PCBOARD", DropFileKind::pcboard_sys},
    {"CALLINFO.BBS", DropFileKind::callinfo_bbs},
    {"DORINFO", DropFileKind::dorinfo},
    {"DOOR32.SYS", DropFileKind::door32_sys},
    {"DOOR.SYS", DropFileKind::door_sys},
    {"GENERIC.SYS", DropFileKind::generic_sys},
};

// The drop-file kind named by an upper-cased path, or DropFileKind::none.
// For DORINFO the character after "DORINFO" becomes node_number's first.
DropFileKind recognise_drop_file(const char* upper_path);

// Starts the run from the BBS's drop file. `drop_file_path` is upper-cased in
// place; `second_argument` (may be empty) is the users file's path when
// use_users_file is 1, and where a port specification may stand.
int door_init(char* drop_file_path, const char* second_argument);

// Ends a started run: PCBOARD.SYS handed back, the exit text for
// exit_reason, the hang-up after a lost carrier, the caller's whole screen
// given back, the port and hooks closed.
void door_exit();
