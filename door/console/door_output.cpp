// Every text the door shows, to the caller and mirrored on the local screen.
#include "door/console/door_output.h"

#include <cstdarg>
#include <cstring>

#include "door/console/local_screen.h"
#include "door/door_state.h"
#include "door/serial/serial.h"
#include "pc/dos.h"

const char* const door_color_table[door_color_count] = {
    "\x1b[0m",
    "\x1b[34;40m",
    "\x1b[0;32m",
    "\x1b[0;36m",
    "\x1b[0;31m",
    "\x1b[0;35m",
    "\x1b[0;33m",
    "\x1b[0;37m",
    "\x1b[1;30m",
    "\x1b[1;34m",
    "\x1b[1;32m",
    "\x1b[1;36m",
    "\x1b[1;31m",
    "\x1b[1;35m",
    "\x1b[1;33m",
    "\x1b[1;37m",
    "\x1b[0;30;47m",
    "\x1b[0;31;47m",
};

namespace {

constexpr char newline_text[] = "\r\n";
constexpr char erase_text[] = "\b \b";
constexpr char clear_screen_text[] = "\x1b[2J";
constexpr char clear_to_eol_text[] = "\x1b[K";
constexpr char form_feed_text[] = "\f";
constexpr int16_t last_row = 25;
constexpr int16_t last_column = 80;

// ESC [ row ; col H and the NUL.
constexpr int cursor_sequence_size = 9;
PROGRAM_DATA constinit char cursor_sequence[cursor_sequence_size] = {};

bool local_display_on() { return door_state.local_display == 1; }

char* put_decimal(char* out, int16_t value) {
    if (value >= 10) *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
}

}  // namespace

void door_puts(const char* text) {
    door_puts_local(text);
    door_puts_remote(text);
}

void door_puts_local(const char* text) {
    if (!local_display_on()) return;
    for (const char* p = text; *p != 0; ++p) local_putc(uint8_t(*p));
}

void door_puts_remote(const char* text) {
    if (!carrier_lost()) serial_send_string(text);
}

void door_puts_ansi(const char* text) {
    if (local_display_on()) local_puts_ansi(text);
    door_puts_remote(text);
}

void door_putc(uint8_t c) {
    if (local_display_on()) local_putc(c);
    serial_send_byte(c);
}

void door_puts_list(const char* first, ...) {
    va_list texts;
    va_start(texts, first);
    for (const char* text = first; text != nullptr; text = va_arg(texts, const char*)) {
        door_puts(text);
    }
    va_end(texts);
}

void door_newline() { door_puts(newline_text); }

void door_set_color(int16_t n) {
    if ((door_state.caller_ansi & 1) == 0 || n > color_red_on_grey || n < color_reset) {
        n = color_light_grey;
    }
    door_state.current_attr = uint8_t(n);
    const char* sequence = door_color_table[n];
    if (door_state.caller_ansi == 0) {
        local_puts_ansi(sequence);
    } else {
        door_puts_ansi(sequence);
    }
}

uint16_t door_get_color() { return door_state.current_attr; }

void door_set_ansi(uint16_t flag) { door_state.ansi_control = flag; }

void door_gotoxy(int16_t row, int16_t col) {
    if (door_state.ansi_control == 0) return;
    if (row > last_row || col > last_column || row < 1 || col < 1) return;
    char* out = cursor_sequence;
    *out++ = '\x1b';
    *out++ = '[';
    out = put_decimal(out, row);
    *out++ = ';';
    out = put_decimal(out, col);
    *out++ = 'H';
    *out = 0;
    door_puts_ansi(cursor_sequence);
}

void door_cls() {
    if (aborting()) return;
    if (door_state.ansi_control != 0) {
        door_puts_ansi(clear_screen_text);
    } else {
        door_puts_remote(form_feed_text);
        local_puts_ansi(clear_screen_text);
    }
}

void door_clreol() {
    if (door_state.ansi_control != 0) door_puts_ansi(clear_to_eol_text);
}

void door_backspace(int16_t n) {
    for (int16_t i = 0; i < n; ++i) door_puts(erase_text);
}

void door_print_message(uint16_t index, const char* const* table) {
    const char* text = table[index];
    uint16_t written = 0;
    dos::write(dos::stdout_handle, text, uint16_t(std::strlen(text)), written);
}
