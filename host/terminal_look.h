// How a PC text attribute looks on a colour terminal.
#pragma once

#include <cstdint>

namespace host {

// The bits of a PC text attribute.
namespace text_attribute {
constexpr uint8_t foreground = 0x07;
constexpr uint8_t bright = 0x08;
constexpr uint8_t background = 0x70;
constexpr uint8_t blink = 0x80;
}  // namespace text_attribute

// How a PC text attribute looks on the terminal, in curses' colour numbers.
struct TerminalLook {
    int foreground = 7;  // 0-15 (8-15 only when the terminal has 16 colours)
    int background = 0;  // 0-7, or 0-15 for a bright background
    bool bold = false;   // the bright foreground of an 8-colour terminal
    bool blink = false;
};

// A terminal that cannot blink shows bit 7 as a bright
// background, as a PC does with blinking switched off.
TerminalLook look_of(uint8_t attribute, int colours, bool terminal_blinks);

}  // namespace host
