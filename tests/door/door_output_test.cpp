// The door's output: what the caller receives and what the local screen shows.
#include "door/console/door_output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/local_screen.h"
#include "tests/door/console_session.h"
#include "tests/support/caller_terminal.h"

namespace {

// Gives an empty string when times is zero or less.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

using DoorOutputTest = ConsoleSession;

// current_attr is the door's own colour number, not a PC attribute: 17 stays 17 although it means
// red on a light grey ground.
struct ColorCase {
    uint16_t caller_ansi;
    int16_t number;
    const char* caller_bytes;
    uint8_t current_attr;
};

// Numbers outside 0 to 17, here 18 and -1, fall back to light grey and are recorded as 7. The same
// happens when bit 0 of caller_ansi is clear. Only a caller_ansi of 0 keeps the sequence from
// being sent at all.
TEST_F(DoorOutputTest, ColourNumbersSendTheirSequenceOnlyToCallersWithAnsiColour) {
    const ColorCase cases[] = {
        {1, 12, "\x1b[1;31m", 12},
        {1, 0, "\x1b[0m", 0},
        {1, 1, "\x1b[34;40m", 1},
        {1, 16, "\x1b[0;30;47m", 16},
        {1, 17, "\x1b[0;31;47m", 17},
        {1, 18, "\x1b[0;37m", 7},
        {1, -1, "\x1b[0;37m", 7},
        {3, 14, "\x1b[1;33m", 14},
        {2, 12, "\x1b[0;37m", 7},  // bit 0 clear selects light grey; the word is not 0
        {0, 12, "", 7},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "caller_ansi " << c.caller_ansi << " colour " << c.number);
        line.clear_received();
        caller_ansi = c.caller_ansi;
        run([&] { door_set_color(c.number); });
        EXPECT_EQ(caller_received(), c.caller_bytes);
        EXPECT_EQ(door_state.current_attr, c.current_attr);
        EXPECT_EQ(door_get_color(), c.current_attr);
    }
}

// A colour holds until the next change, so "Hi" has attribute 0x0C in both cells and only the "!"
// has 0x0B.
TEST_F(DoorOutputTest, PlainTextIsDrawnLocallyInTheSelectedColour) {
    run([] {
        door_set_color(color_light_red);
        door_puts("Hi");
        door_set_color(color_light_cyan);
        door_putc('!');
    });
    EXPECT_EQ(caller_received(), "\x1b[1;31mHi\x1b[1;36m!");
    EXPECT_EQ(local_row(1).substr(0, 3), "Hi!");
    EXPECT_EQ(local_attribute(1, 1), 0x0C);
    EXPECT_EQ(local_attribute(1, 2), 0x0C);
    EXPECT_EQ(local_attribute(1, 3), 0x0B);
}

// ANSI and the PC number their colours differently: red is 1 in ANSI and 4 on the PC, so colour 12
// has to go out as bold 31. Playing the received bytes into a terminal and reading the attribute
// back checks this translation for each number.
TEST_F(DoorOutputTest, EachColourLooksTheSameOnTheCallersScreenAndTheLocalOne) {
    run([] {
        for (int16_t n = 1; n <= 15; ++n) {
            door_set_color(n);
            door_puts("X");
        }
    });
    pest_test::CallerTerminal caller;
    caller.feed(caller_received());
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        // Each pass of the loop above writes one X, so colour n stands in column n of row 1.
        EXPECT_EQ(caller.cell(1, n).character, 'X');
        EXPECT_EQ(caller.cell(1, n).pc_attribute(), n);
        EXPECT_EQ(local_attribute(1, n), n);
    }
}

TEST_F(DoorOutputTest, WithoutAnsiColourTheLocalScreenStillGetsLightGreyWhileItsDisplayIsOff) {
    caller_ansi = 0;
    run([] {
        // The display is off only while the colour is set and on again for the text, so the "x"
        // shows which colour was left in force: light grey, not the light red asked for.
        door_state.local_display = 0;
        door_set_color(color_light_red);
        door_state.local_display = 1;
        door_puts("x");
    });
    EXPECT_EQ(caller_received(), "x");
    EXPECT_NE(machine.console_output().find("\x1b[0;37m"), std::string::npos);
    EXPECT_EQ(local_attribute(1, 1), 0x07);
}

struct GotoCase {
    uint16_t ansi_control;
    int16_t row, col;
    const char* caller_bytes;
};

// Rows run from 1 to 25 and columns from 1 to 80. A position outside is dropped, not moved to the
// nearest edge, and without ansi_control even a good one is not sent.
TEST_F(DoorOutputTest, CursorPositionIsSentRowFirstOnlyInsideTheScreen) {
    const GotoCase cases[] = {
        {1, 25, 80, "\x1b[25;80H"},
        {1, 3, 22, "\x1b[3;22H"},
        {1, 1, 1, "\x1b[1;1H"},
        {1, 9, 5, "\x1b[9;5H"},
        {1, 26, 1, ""},
        {1, 1, 81, ""},
        {1, 0, 5, ""},
        {1, 5, 0, ""},
        {1, -3, 5, ""},
        {0, 3, 22, ""},
    };
    for (const GotoCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "ansi " << c.ansi_control << " at " << c.row << "," << c.col);
        line.clear_received();
        ansi_control = c.ansi_control;
        run([&] { door_gotoxy(c.row, c.col); });
        EXPECT_EQ(caller_received(), c.caller_bytes);
    }
}

TEST_F(DoorOutputTest, CursorPositionMovesTheLocalCursorToo) {
    run([] { door_gotoxy(3, 22); });
    EXPECT_EQ(local_cursor_row(), 3);
    EXPECT_EQ(local_cursor_column(), 22);
}

struct ClsCase {
    uint16_t ansi_control;
    uint16_t door_abort;
    const char* caller_bytes;
    bool local_cleared;
};

TEST_F(DoorOutputTest, ClearScreenSendsAnsiOrAFormFeedAndNothingOnceTheRunEnds) {
    const ClsCase cases[] = {
        {1, 0, "\x1b[2J", true},
        {0, 0, "\f", true},
        {1, 1, "", false},
        {0, 1, "", false},
    };
    for (const ClsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "ansi " << c.ansi_control << " abort " << c.door_abort);
        line.clear_received();
        ansi_control = c.ansi_control;
        run([&] {
            // The text is written before door_abort is set, so both screens get it in every case.
            // It stands on row 2, where a clear can be told from no clear.
            door_puts("\r\nold text");
            door_state.door_abort = c.door_abort;
            door_cls();
            door_state.door_abort = 0;
        });
        EXPECT_EQ(caller_received(), std::string("\r\nold text") + c.caller_bytes);
        // Row 2 must be blank exactly when the clear is expected. When the run is ending, the old
        // text has to stay.
        EXPECT_EQ(local_row(2) == padded(""), c.local_cleared);
        if (c.local_cleared) {
            EXPECT_EQ(local_cursor_row(), 1);
            EXPECT_EQ(local_cursor_column(), 1);
        }
    }
}

TEST_F(DoorOutputTest, ClearToLineEndNeedsAnsiControl) {
    for (uint16_t ansi : {1, 0}) {
        line.clear_received();
        ansi_control = ansi;
        run([] {
            door_puts("abcdef");
            // Moves only the local cursor, so no position is sent to the caller. Clearing from
            // column 3 leaves "ab" on the local row. Without ansi_control the local row is left
            // alone as well.
            local_set_cursor(1, 3);
            door_clreol();
        });
        EXPECT_EQ(caller_received(), ansi ? "abcdef\x1b[K" : "abcdef");
        EXPECT_EQ(local_row(1).substr(0, 6), ansi ? "ab    " : "abcdef");
    }
}

// A count of zero or less does nothing. With 3, "abcde" becomes "ab" and three blanks, and the
// cursor goes from column 6 back to column 3.
TEST_F(DoorOutputTest, BackspaceErasesCountCharactersOnBothScreens) {
    const struct {
        int16_t count;
        int erases;
    } cases[] = {{0, 0}, {-2, 0}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        line.clear_received();
        run([&] {
            door_puts("\r\nabcde");
            door_backspace(c.count);
        });
        EXPECT_EQ(caller_received(), "\r\nabcde" + repeated("\b \b", c.erases));
        EXPECT_EQ(local_row(2).substr(0, 5),
                  std::string("abcde").substr(0, size_t(5 - c.erases)) +
                      std::string(size_t(c.erases), ' '));
        EXPECT_EQ(local_cursor_column(), 6 - c.erases);
    }
}

// The bell takes no cell on the screen: after "ab" the cursor is still in column 3.
TEST_F(DoorOutputTest, ABellRingsAtThePcAndReachesTheCaller) {
    unsigned bells = machine.bell_count();
    run([] {
        door_puts("ab");
        door_putc(7);
    });
    EXPECT_EQ(caller_received(), "ab\a");
    EXPECT_EQ(machine.bell_count(), bells + 1);
    EXPECT_EQ(local_row(1).substr(0, 3), "ab ");
    EXPECT_EQ(local_cursor_column(), 3);
}

TEST_F(DoorOutputTest, AfterCarrierLossTextReachesTheLocalScreenOnly) {
    run([] {
        door_puts("before ");
        // From here on nothing more is sent, neither text nor sequences nor the clear, so the
        // caller's record ends with "before ".
        door_state.carrier_lost = 1;
        door_puts("after");
        // Asks for row 2 first, so that a cursor found on row 1 afterwards points to the clear.
        door_puts_ansi("\x1b[2;1H");
        door_cls();
    });
    EXPECT_EQ(caller_received(), "before ");
    EXPECT_EQ(local_cursor_row(), 1);  // the local half of the clear still ran
}

// Text, single characters and raw sequences are all held back from the local screen. The position
// 5;5 reaches the caller, but the local cursor stays on row 1.
TEST_F(DoorOutputTest, WithTheLocalDisplayOffOnlyTheCallerIsWrittenTo) {
    run([] {
        door_state.local_display = 0;
        door_puts("hidden");
        door_putc('!');
        door_puts_ansi("\x1b[5;5H");
        door_state.local_display = 1;
    });
    EXPECT_EQ(caller_received(), "hidden!\x1b[5;5H");
    EXPECT_EQ(local_row(1), padded(""));
    EXPECT_EQ(local_cursor_row(), 1);
}

TEST_F(DoorOutputTest, ListsAndNewlinesAreWrittenInOrder) {
    run([] {
        // The null pointer ends the list and must be the last argument. A list that starts with
        // it, as on the next line, writes nothing.
        door_puts_list("one", ", ", "two", nullptr);
        door_puts_list(nullptr);
        door_newline();
        door_puts("three");
    });
    EXPECT_EQ(caller_received(), "one, two\r\nthree");
    EXPECT_EQ(local_row(1).substr(0, 9), "one, two ");
    EXPECT_EQ(local_row(2).substr(0, 6), "three ");
}

TEST_F(DoorOutputTest, AMessageGoesToStandardOutputAndNotToTheCaller) {
    // Static, so that the lambda below can use the table without capturing it. The number passed
    // is an index from 0, so 1 picks the second text.
    static const char* const messages[] = {"zero\r\n", "Cannot start\r\n"};
    run([] { door_print_message(1, messages); });
    EXPECT_EQ(caller_received(), "");
    // The whole console output is compared, so neither the other message nor a colour sequence may
    // come with it.
    EXPECT_EQ(machine.console_output(), "Cannot start\r\n");
    EXPECT_EQ(local_row(1).substr(0, 13), "Cannot start ");
}

}  // namespace
