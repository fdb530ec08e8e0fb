// The video BIOS (int 10h) and DOS character output: every int 10h request of the door.
#pragma once

#include <cstdint>

enum class VideoFunction : uint8_t {
    set_cursor = 0x02,
    read_cursor = 0x03,
    scroll_up = 0x06,
    read_char_attr = 0x08,
    write_char_attr = 0x09,
    teletype = 0x0E,
};

enum class DosFunction : uint8_t {
    char_output = 0x02,
    write_handle = 0x40,
};

constexpr uint8_t video_interrupt = 0x10;
constexpr uint8_t dos_interrupt = 0x21;
constexpr uint8_t display_page = 0;

// A text attribute holds the foreground colour in bits 0-3, the background
// colour in bits 4-6 and blinking in bit 7.
namespace attribute_color {
constexpr uint8_t black = 0;
constexpr uint8_t light_grey = 7;
constexpr uint8_t light_cyan = 11;
}  // namespace attribute_color
constexpr uint8_t attribute_blink = 0x80;
constexpr uint8_t background_shift = 4;

constexpr uint8_t text_attribute(uint8_t foreground, uint8_t background) {
    return uint8_t(background << background_shift | foreground);
}

constexpr uint8_t blank_attribute =
    text_attribute(attribute_color::light_grey, attribute_color::black);
constexpr uint8_t bottom_screen_row = 24;    // 0-based
constexpr uint8_t right_screen_column = 79;  // 0-based

struct CursorPosition {
    uint8_t row;     // 0-based
    uint8_t column;  // 0-based
};

void bios_teletype(uint8_t c);
// Writes c with `attribute` at the cursor, which stays where it is.
void bios_write_char(uint8_t c, uint8_t attribute);
// The character at the cursor.
uint8_t bios_read_char();
void bios_set_cursor(uint8_t row, uint8_t column);
CursorPosition bios_read_cursor();
// Scrolls the rectangle up by `lines` (0 clears it), filling with `attribute`.
void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right);
void dos_char_output(uint8_t c);
