// The caller's scrolling region: rows 1 to 23, as the local screen's window above the status line.
#pragma once

// The caller's terminal would scroll at its own last row (24 or 25) where
// the local window scrolls at row 23, and screens that page by scrolling
// (the condensed list, chat) would then stand lower on the caller's screen
// than on the sysop's. A caller with ANSI control gets the region of the
// local window, from the start of the run until door_exit takes it back.

// Sends the region (DECSTBM) to a caller with ANSI control; nothing otherwise.
void door_open_caller_window();
// Takes the region back (the whole screen again) with the cursor where it
// stood; nothing when none was given or the carrier is lost.
void door_close_caller_window();
