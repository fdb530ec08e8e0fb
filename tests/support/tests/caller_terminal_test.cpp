// The caller's terminal used by the scenarios: text, colours, cursor and code page 437.
#include "tests/support/caller_terminal.h"

#include <gtest/gtest.h>

namespace pest_test {
namespace {

// Feeds raw bytes to the terminal and checks the rows, cells and cursor they leave behind. Each
// test starts with a fresh terminal; rows and columns count from 1 and a row is 80 cells wide,
// padded with blanks. Text goes in either as a piece through feed, or through follow, which is
// handed the same text again after it has grown.
TEST(CallerTerminal, ShowsTextAndFollowsTheCursor) {
    CallerTerminal terminal;
    terminal.feed("HELLO\r\nWORLD");
    EXPECT_EQ(terminal.row_text(1), "HELLO" + std::string(75, ' '));
    EXPECT_EQ(terminal.row_text(2).substr(0, 6), "WORLD ");
    EXPECT_EQ(terminal.cursor_row(), 2);
    EXPECT_EQ(terminal.cursor_column(), 6);
    EXPECT_TRUE(terminal.contains("WORLD"));
    EXPECT_FALSE(terminal.contains("HELLO WORLD"));

    // The row comes first in the sequence, then the column; printing Z at column 20 leaves the
    // cursor at 21.
    terminal.feed("\x1b[10;20HZ");
    EXPECT_EQ(terminal.cell(10, 20).character, 'Z');
    EXPECT_EQ(terminal.cursor_column(), 21);
}

TEST(CallerTerminal, ColoursReadAsPcAttributes) {
    struct Case {
        const char* sgr;
        uint8_t attribute;
    } cases[] = {
        {"\x1b[0m", 0x07},
        {"\x1b[0;36m", 0x03},
        {"\x1b[0;1;33;44m", 0x1E},
        {"\x1b[0;5;30;47m", 0xF0},
        {"\x1b[0;1;37;41m", 0x4F},
        {"\x1b[0;7m", 0x70},
    };
    // ANSI numbers colours with red 1 and blue 4, the PC the other way round, so 33 on 44 with
    // bold gives 6 + 8 on 1: 1Eh.
    for (const Case& c : cases) {
        CallerTerminal terminal;
        terminal.feed(std::string(c.sgr) + "X");
        EXPECT_EQ(terminal.cell(1, 1).pc_attribute(), c.attribute) << "after " << c.sgr + 1;
        EXPECT_EQ(terminal.cell(1, 2).character, ' ');
    }
}

TEST(CallerTerminal, HighBytesAreCodePage437Characters) {
    CallerTerminal terminal;
    const std::string box = "\xC9\xCD\xBB\x9B\x85\xFE";  // 9Bh would be CSI as a C1 control
    terminal.feed(box + "A");
    EXPECT_EQ(terminal.row_text(1).substr(0, 7), box + "A");
}

TEST(CallerTerminal, ClearScreenHomesTheCursorEvenWhenSplitAcrossReads) {
    CallerTerminal terminal;
    // The clear sequence is cut before its J, so the unfinished part must survive until the next
    // call.
    std::string line = "ABC\r\nDEF\x1b[2";
    terminal.follow(line);
    line += "JX";
    terminal.follow(line);
    EXPECT_EQ(terminal.row_text(1).substr(0, 2), "X ");
    EXPECT_EQ(terminal.row_text(2).substr(0, 3), "   ");
    EXPECT_EQ(terminal.cursor_row(), 1);
    EXPECT_EQ(terminal.cursor_column(), 2);
}

TEST(CallerTerminal, FormFeedClearsTheScreen) {
    CallerTerminal terminal;
    terminal.feed("ABC\r\nDEF\fX");
    EXPECT_EQ(terminal.row_text(1).substr(0, 2), "X ");
    EXPECT_EQ(terminal.row_text(2), std::string(80, ' '));
}

TEST(CallerTerminal, CountsBells) {
    CallerTerminal terminal;
    // A bell takes up no cell and moves no cursor.
    terminal.feed("\a\aok\a");
    EXPECT_EQ(terminal.bell_count(), 3u);
    EXPECT_EQ(terminal.row_text(1).substr(0, 3), "ok ");
}

}  // namespace
}  // namespace pest_test
