// The PC's own screen: plain text through the video BIOS, ANSI text through DOS.
#include "door/console/local_screen.h"

#include "door/bios_video.h"
#include "door/door_state.h"

namespace {

constexpr uint8_t last_control_byte = 31;
constexpr uint8_t carriage_return = 13;
constexpr uint8_t line_feed = 10;

// After a character was written at the cursor: one column on, or to the
// start of the next row (through teletype, so the window scrolls). The
// status line is drawn on the bottom rows and must never scroll the screen.
void advance_cursor() {
    CursorPosition at = bios_read_cursor();
    unsigned column = at.column + 1u;
    if (column <= right_screen_column) {
        bios_set_cursor(at.row, uint8_t(column));
    } else if (door_state.status_drawing == 0) {
        bios_teletype(carriage_return);
        bios_teletype(line_feed);
    } else {
        local_set_cursor(25, 1);
    }
}

void draw_in_current_attr(uint8_t c) {
    bios_write_char(c, door_state.current_attr);
    advance_cursor();
}

}  // namespace

void local_putc(uint8_t c) {
    if (c <= last_control_byte) {
        bios_teletype(c);
    } else {
        draw_in_current_attr(c);
    }
}

void local_write(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        if (int8_t(*p) <= int8_t(last_control_byte)) {
            bios_teletype(uint8_t(*p));
        } else {
            draw_in_current_attr(uint8_t(*p));
        }
    }
}

void local_puts_ansi(const char* text) {
    for (const char* p = text; *p != 0; ++p) dos_char_output(uint8_t(*p));
}

void local_set_cursor(int row, int col) { bios_set_cursor(uint8_t(row - 1), uint8_t(col - 1)); }

int local_cursor_row() { return bios_read_cursor().row + 1; }

int local_cursor_col() { return bios_read_cursor().column + 1; }

void local_set_attr(uint8_t attribute) { door_state.current_attr = attribute; }
