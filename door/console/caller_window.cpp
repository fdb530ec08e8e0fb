// The caller's scrolling region: rows 1 to 23, as the local screen's window above the status line.
#include "door/console/caller_window.h"

#include "door/console/door_output.h"
#include "door/door_state.h"

namespace {

// DECSTBM over the rows the local window keeps for the caller's screens.
constexpr char caller_window_text[] = "\x1b[1;23r";
// Setting the region moves the cursor home: DECSC before, DECRC after.
constexpr char whole_screen_text[] = "\x1b"
                                     "7\x1b[r\x1b"
                                     "8";

}  // namespace

void door_open_caller_window() {
    if (door_state.ansi_control == 0) return;
    door_puts_remote(caller_window_text);
    door_state.caller_window = 1;
}

void door_close_caller_window() {
    if (door_state.caller_window == 0) return;
    door_state.caller_window = 0;
    door_puts_remote(whole_screen_text);
}
