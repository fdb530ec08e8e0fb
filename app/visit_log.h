// The sysop's log: one line per event, appended to the file that PEST_LOG names.
#pragma once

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
