// How a PC text attribute looks on a colour terminal.
#include "host/terminal_look.h"

#include <curses.h>

namespace host {

namespace {

// The PC's colour order (blue before red) in curses' numbers.
constexpr int curses_colour_of_pc[8] = {COLOR_BLACK,
                                        COLOR_BLUE,
                                        COLOR_GREEN,
                                        COLOR_CYAN,
                                        COLOR_RED,
                                        COLOR_MAGENTA,
                                        COLOR_YELLOW,
                                        COLOR_WHITE};

}  // namespace

TerminalLook look_of(uint8_t attribute, int colours, bool terminal_blinks) {
    TerminalLook look;
    bool sixteen = colours >= 16;
    look.foreground = curses_colour_of_pc[attribute & text_attribute::foreground];
    if (attribute & text_attribute::bright) {
        if (sixteen) {
            look.foreground += 8;
        } else {
            look.bold = true;
        }
    }
    look.background = curses_colour_of_pc[(attribute & text_attribute::background) >> 4];
    if (attribute & text_attribute::blink) {
        if (terminal_blinks) {
            look.blink = true;
        } else if (sixteen) {
            look.background += 8;
        }
    }
    return look;
}

}  // namespace host
