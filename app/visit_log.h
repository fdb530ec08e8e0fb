// The sysop's log: one line per event, appended to the file that PEST_LOG names.
#pragma once

#include "door/door_state.h"
#include "pc/dos.h"

// How a visit ended, as the log line's end= names it: by exit_reason, or
// visit_end_quit when the caller quit through the closing screen.
struct VisitEnd {
    ExitReason reason;
    const char* name;
};
constexpr VisitEnd visit_ends[] = {
    {exit_normal, "sysop"},  // without the caller quitting: the sysop's Ctrl-Break
    {exit_carrier_lost, "carrier-lost"},
    {exit_inactivity, "inactivity"},
    {exit_sysop, "sysop"},  // F8
    {exit_time_expired, "time-used-up"},
    {exit_hang_up, "hang-up"},
};
// A visit that the machine's owner ended (SIGTERM, SIGHUP) ends as a lost
// carrier, and is logged by what ended it.
struct SignalEnd {
    dos::EndRequest request;
    const char* name;
};
constexpr SignalEnd signal_ends[] = {
    {dos::EndRequest::shutdown, "sigterm"},
    {dos::EndRequest::hang_up, "sighup"},
};
constexpr const char* visit_end_quit = "quit";
constexpr const char* visit_end_unknown = "unknown";

// Notes when the visit began, for its line at the end.
void note_visit_start();

// Appends the line of the visit that has just ended (door_exit done): when
// it ended, the node, the caller, how the visit ended, the records added,
// changed and deleted, the minutes used, when it began and how many seconds
// it lasted. Without PEST_LOG nothing happens.
void log_visit();

// A file the door could not write while the caller was told so: `what` is
// "save" (pest.dat) or "bulletin", `file` the DOS path it named.
void log_failure(const char* what, const char* file);

// A start that failed: the message the door printed and its exit code.
void log_failed_start(int exit_code, const char* message);

// Ends a started run once: door_exit, then the log line.
void end_door_run();
