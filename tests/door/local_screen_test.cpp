// The local screen: plain text through the video BIOS, ANSI text through DOS, the cursor.
#include "door/console/local_screen.h"

#include <gtest/gtest.h>

#include "door/console/screen_window.h"
#include "tests/door/console_session.h"

namespace {

using LocalScreenTest = ConsoleSession;

// Puts `c` in `attribute` at the cursor without moving it (int 10h 09h).
void paint(char c, uint8_t attribute) {
    dos::Regs regs;
    // The cast through uint8_t keeps a byte above 127 from being sign-extended over the 09h in AH.
    // bx then leaves page 0 in BH with the attribute in BL.
    regs.ax = uint16_t(0x0900 | uint8_t(c));
    regs.bx = attribute;
    regs.cx = 1;
    dos::int86(0x10, regs);
}

TEST_F(LocalScreenTest, PrintableBytesAreDrawnInTheCurrentAttributeAndControlBytesAct) {
    unsigned bells = machine.bell_count();
    run([] {
        local_set_attr(0x1E);
        local_putc('a');
        local_putc(0xB0);
        local_putc('\a');
        local_putc('\r');
        local_putc('\n');
        local_putc('b');
        // Backspace steps back onto the b and the c takes its cell, which is why row 2 reads "c "
        // with the cursor in column 2.
        local_putc('\b');
        local_putc('c');
    });
    EXPECT_EQ(local_row(1).substr(0, 3), "a\xb0 ");
    EXPECT_EQ(local_attribute(1, 1), 0x1E);
    EXPECT_EQ(local_attribute(1, 2), 0x1E);
    EXPECT_EQ(local_row(2).substr(0, 2), "c ");
    EXPECT_EQ(local_cursor_row(), 2);
    EXPECT_EQ(local_cursor_column(), 2);
    EXPECT_EQ(machine.bell_count(), bells + 1);
}

struct WrapCase {
    int row;
    bool status_drawing;
    int cursor_row, cursor_col;
    bool window_scrolled;
};

TEST_F(LocalScreenTest, ACharacterInColumn80MovesToTheNextRowOrWhileTheStatusLineIsDrawnToRow25) {
    // Row 23 is the bottom of the normal window: Z is written there and the window scrolls, so Z
    // is found on row 22 and the T at the top is gone. While the status line is drawn nothing
    // scrolls; row 24 leads to 25, and 25 stays put in column 1.
    const WrapCase cases[] = {
        {5, false, 6, 1, false},
        {23, false, 23, 1, true},
        {24, true, 25, 1, false},
        {25, true, 25, 1, false},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " status " << c.status_drawing);
        run([&] {
            local_set_cursor(1, 1);
            local_putc('T');
            // The window is opened to the full screen first, since rows 24 and 25 lie outside the
            // normal one.
            if (c.status_drawing) local_window_full();
            door_state.status_drawing = c.status_drawing;
            local_set_cursor(c.row, 80);
            local_putc('Z');
            door_state.status_drawing = 0;
        });
        EXPECT_EQ(local_cursor_row(), c.cursor_row);
        EXPECT_EQ(local_cursor_column(), c.cursor_col);
        int z_row = c.window_scrolled ? c.row - 1 : c.row;
        EXPECT_EQ(local_character(z_row, 80), 'Z');
        EXPECT_EQ(local_character(1, 1), c.window_scrolled ? ' ' : 'T');
    }
}

TEST_F(LocalScreenTest, WrittenTextKeepsTheCellsAttributeForBytesAbove127) {
    run([] {
        local_set_cursor(3, 1);
        paint(' ', 0x1E);
        local_set_cursor(3, 1);
        local_set_attr(0x0C);
        // The literal is split because A is a hexadecimal digit and would be taken into the \xb0
        // escape. The B0h byte keeps the painted 1Eh, while A takes the new 0Ch.
        local_write("\xb0"
                    "A\r\nB");
    });
    EXPECT_EQ(local_row(3).substr(0, 2),
              "\xb0"
              "A");
    EXPECT_EQ(local_attribute(3, 1), 0x1E);
    EXPECT_EQ(local_attribute(3, 2), 0x0C);
    EXPECT_EQ(local_character(4, 1), 'B');
}

TEST_F(LocalScreenTest, TheCursorReadsBackWhereItWasSet) {
    int row = 0, col = 0, home_row = 0, home_col = 0;
    run([&] {
        local_set_cursor(1, 1);
        home_row = local_cursor_row();
        home_col = local_cursor_col();
        local_set_cursor(12, 40);
        row = local_cursor_row();
        col = local_cursor_col();
    });
    EXPECT_EQ(home_row, 1);
    EXPECT_EQ(home_col, 1);
    EXPECT_EQ(row, 12);
    EXPECT_EQ(col, 40);
}

TEST_F(LocalScreenTest, AnsiTextIsInterpretedThroughDosAndItsColourCarriesOnToPlainText) {
    run([] {
        // 1;35 is bright magenta: 35 is colour 5 in the PC's attribute and bold adds 8, giving
        // 0Dh, which the plain y then takes over.
        local_puts_ansi("\x1b[2;5H\x1b[1;35mX");
        local_putc('y');
        local_puts_ansi("");
    });
    // The y is absent because plain text goes through the BIOS, and the empty string adds nothing.
    EXPECT_EQ(machine.console_output(), "\x1b[2;5H\x1b[1;35mX");
    EXPECT_EQ(local_row(2).substr(4, 2), "Xy");
    EXPECT_EQ(local_attribute(2, 5), 0x0D);
    EXPECT_EQ(local_attribute(2, 6), 0x0D);
    EXPECT_EQ(door_state.current_attr, 0x0D);
    EXPECT_EQ(caller_received(), "");
}

}  // namespace
