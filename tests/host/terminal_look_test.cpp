// How PC text attributes look on the sysop's terminal.
#include "host/terminal_look.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace {

using host::look_of;
using host::TerminalLook;

// The attribute's low four bits are the foreground and the next three the background; the top bit
// is blinking, or a bright background when `blinks` is false.
TEST(TerminalLook, AttributesInCursesColours) {
    struct Case {
        uint8_t attribute;
        int colours;
        bool blinks;
        TerminalLook look;
    };
    // The PC counts blue as 1 and red as 4, curses the other way round, so 0x1F has background 1
    // and must give COLOR_BLUE. With 16 colours a bright one is its base plus 8; with 8 colours
    // there is no such number, and 0x0C becomes red with bold.
    const Case cases[] = {
        {0x07, 16, true, {COLOR_WHITE, COLOR_BLACK, false, false}},
        {0x1F, 16, true, {COLOR_WHITE + 8, COLOR_BLUE, false, false}},  // bright white on blue
        {0x4E, 16, true, {COLOR_YELLOW + 8, COLOR_RED, false, false}},  // yellow on red
        {0x06, 16, true, {COLOR_YELLOW, COLOR_BLACK, false, false}},    // brown
        {0x0B, 16, true, {COLOR_CYAN + 8, COLOR_BLACK, false, false}},  // light cyan
        {0x70, 16, true, {COLOR_BLACK, COLOR_WHITE, false, false}},     // the status line
        {0xF0, 16, true, {COLOR_BLACK, COLOR_WHITE, false, true}},      // blinking mark
        {0xF0,
         16,
         false,
         {COLOR_BLACK, COLOR_WHITE + 8, false, false}},  // bright background instead
        {0x9C, 16, false, {COLOR_RED + 8, COLOR_BLUE + 8, false, false}},
        {0x0C, 8, true, {COLOR_RED, COLOR_BLACK, true, false}},  // bold on 8 colours
        {0xC5, 8, true, {COLOR_MAGENTA, COLOR_RED, false, true}},
    };
    // Fields are compared one by one so that a failure names the part that differs.
    for (const Case& c : cases) {
        TerminalLook look = look_of(c.attribute, c.colours, c.blinks);
        EXPECT_EQ(look.foreground, c.look.foreground) << std::hex << int(c.attribute);
        EXPECT_EQ(look.background, c.look.background) << std::hex << int(c.attribute);
        EXPECT_EQ(look.bold, c.look.bold) << std::hex << int(c.attribute);
        EXPECT_EQ(look.blink, c.look.blink) << std::hex << int(c.attribute);
    }
}

}  // namespace
