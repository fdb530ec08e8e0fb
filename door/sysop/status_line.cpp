// The sysop's status line on rows 24 and 25 of the local screen, and its pages.
#include "door/sysop/status_line.h"

#include "door/lifecycle/door_state.h"

PROGRAM_DATA constinit StatusLine status_line{};

void status_draw() {}

void status_line_refresh() { door_state.status_refresh = 0; }

void status_clear() {}

void status_next_page() {}

void status_flag_key(uint16_t letter) { status_line.flag_request = letter; }
