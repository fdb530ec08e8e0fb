// The sysop's log: one line per visit, appended to the file that PEST_LOG names.
#pragma once

// Appends the line of the visit that has just ended (door_exit done): when
// it ended, the node, the caller, how the visit ended, the records added,
// changed and deleted, and the minutes used. Without PEST_LOG, or when the
// file cannot be written, nothing happens.
void log_visit();

// Ends a started run once: door_exit, then the log line.
void end_door_run();
