// Everything the door shows: to the caller and mirrored on the local screen.
#pragma once

#include <cstdint>

constexpr int door_color_count = 18;

// Colour numbers of door_color_table; 1-15 are also the PC text attribute
// of the same colour on black.
enum DoorColor : int16_t {
    color_reset = 0,
    color_blue = 1,
    color_green = 2,
    color_cyan = 3,
    color_red = 4,
    color_magenta = 5,
    color_brown = 6,
    color_light_grey = 7,
    color_dark_grey = 8,
    color_light_blue = 9,
    color_light_green = 10,
    color_light_cyan = 11,
    color_light_red = 12,
    color_light_magenta = 13,
    color_yellow = 14,
    color_white = 15,
    color_black_on_grey = 16,
    color_red_on_grey = 17,
};

// The ANSI sequence of each colour number, ESC included.
extern const char* const door_color_table[door_color_count];

void door_puts(const char* text);
void door_puts_local(const char* text);
void door_puts_remote(const char* text);
void door_puts_ansi(const char* text);
void door_putc(uint8_t c);
// door_puts of each text in order, up to the closing null pointer.
void door_puts_list(const char* first, ...);
void door_newline();
// Out-of-range numbers, and every number for a caller without ANSI colour,
// select light grey (7).
void door_set_color(int16_t n);
uint16_t door_get_color();
void door_set_ansi(uint16_t flag);
// 1-based, row first; nothing is sent outside 1-25 x 1-80 or without ANSI control.
void door_gotoxy(int16_t row, int16_t col);
void door_cls();
void door_clreol();
void door_backspace(int16_t n);
// Writes table[index] to the program's standard output, not to the caller.
void door_print_message(uint16_t index, const char* const* table);
