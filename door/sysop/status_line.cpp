// The sysop's status line on rows 24 and 25 of the local screen, and its pages.
#include "door/sysop/status_line.h"

#include "door/console/door_output.h"
#include "door/console/local_screen.h"
#include "door/console/screen_window.h"
#include "door/door_state.h"
#include "door/sysop/status_pages.h"

PROGRAM_DATA constinit StatusLine status_line{};
PROGRAM_DATA constinit const char* door_name = "The Pest List Door";

namespace {

// status_draw sets status_drawing to 1 and leaves it set; the function that called it clears it
// afterwards. Until then a second request draws nothing.
bool can_draw() { return door_state.status_drawing != 1; }

bool display_on() { return door_state.local_display == 1; }

void draw_selected_page() {
    switch (door_state.status_page) {
    case status_page_caller: draw_caller_page(); break;
    case status_page_help: draw_help_page(); break;
    case status_page_port: draw_port_page(); break;
    case status_page_flag_toggle:
        // Reset before drawing, so the request works once: the next status_draw shows the caller
        // page instead of toggling the flag again.
        door_state.status_page = status_page_caller;
        draw_flag_toggle();
        break;
    case status_page_blank: draw_blank_page(); break;
    // status_next_page adds 1 to the page, so from the port page (3) it arrives here with 4 and
    // wraps to the caller page (1).
    default:
        door_state.status_page = status_page_caller;
        draw_caller_page();
        break;
    }
}

}  // namespace

void status_draw() {
    // Cursor and colour are put back at the end, so that door output goes on where it was, in the
    // colour it had.
    const int row = local_cursor_row();
    const int column = local_cursor_col();
    const uint16_t color = door_get_color();

    door_state.status_drawing = 1;
    local_window_full();
    // The caller, help and port pages start writing where draw_node_field leaves the cursor; the
    // blank page covers both rows itself.
    if (door_state.status_page != status_page_blank) draw_node_field();
    draw_selected_page();
    local_window_fit();

    local_set_cursor(row, column);
    local_set_attr(uint8_t(color));
}

void status_line_refresh() {
    if (can_draw() && display_on()) {
        door_state.status_page = status_page_caller;
        status_draw();
        door_state.status_drawing = 0;
    }
    door_state.status_refresh = 0;
}

void status_clear() {
    if (!display_on() || !can_draw()) return;
    const uint16_t page = door_state.status_page;
    door_state.status_page = status_page_blank;
    status_draw();
    door_state.status_page = page;
    status_line.first_line[0] = 0;
    status_line.second_line[0] = 0;
    door_state.status_refresh = 0;
    door_state.status_drawing = 0;
}

void status_next_page() {
    if (!can_draw() || !display_on()) return;
    status_clear();
    door_state.status_page = uint16_t(door_state.status_page + 1);
    status_draw();
    door_state.status_drawing = 0;
}

void status_flag_key(uint16_t letter) {
    status_line.flag_request = letter;
    if (!can_draw()) return;
    door_state.status_page = status_page_flag_toggle;
    status_draw();
    door_state.status_drawing = 0;
}
