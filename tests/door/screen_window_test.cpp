// The scrolling window above the status line and the int 10h / 21h / 23h hooks.
#include "door/console/screen_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/local_screen.h"
#include "tests/door/console_session.h"
#include "tests/support/start_date.h"

namespace {

// The screen can still be read after a run, so most tests draw and act inside it and compare the
// rows afterwards. Rows and columns count from one in the local and door calls.
class ScreenWindowTest : public ConsoleSession {
  protected:
    // Rows 24 and 25 as the status line leaves them, and a letter on each of
    // rows 1 to 23; the cursor ends on row 23.
    static void draw_screen() {
        // Rows 24 and 25 lie outside the fitted window, so it is opened to the whole screen while
        // they are written. It is fitted again before the letters go in.
        local_window_full();
        local_set_cursor(24, 1);
        local_write("STATUS 24");
        local_set_cursor(25, 1);
        local_write("STATUS 25");
        local_window_fit();
        for (int row = 1; row <= 23; ++row) {
            local_set_cursor(row, 1);
            // Row 1 gets 'A' and row 23 gets 'W'. One letter to a row and no line feed means
            // nothing scrolls while drawing.
            local_putc(uint8_t('A' + row - 1));
        }
    }

    void expect_status_rows_kept() const {
        EXPECT_EQ(local_row(24), padded("STATUS 24"));
        EXPECT_EQ(local_row(25), padded("STATUS 25"));
    }

    // Rows 1 to 23 scrolled up `lines` times from what draw_screen left.
    void expect_window_scrolled(int lines) const {
        // After one line, row 1 shows 'B', the 'W' has moved to row 22 and row 23 is blank. With 0
        // lines the 'W' must still be on row 23.
        EXPECT_EQ(local_character(1, 1), char('A' + lines));
        EXPECT_EQ(local_character(23 - lines, 1), 'W');
        if (lines > 0) {
            EXPECT_EQ(local_row(23), padded(""));
        }
    }
};

void write_stdout(const char* text) {
    uint16_t done = 0;
    dos::write(dos::stdout_handle, text, uint16_t(std::strlen(text)), done);
}

struct LineFeedCase {
    const char* way;
    void (*line_feed)();
};

// Text reaches the screen along several paths, and each must respect the window. If one scrolled
// the whole screen, "STATUS 24" would end up on row 23.
TEST_F(ScreenWindowTest, ALineFeedOnRow23ScrollsOnlyTheWindow) {
    const LineFeedCase cases[] = {
        {"teletype", [] { local_putc('\n'); }},
        {"DOS character output", [] { local_puts_ansi("\r\n"); }},
        {"standard output", [] { write_stdout("\r\n"); }},
        {"door text", [] { door_newline(); }},
    };
    for (const LineFeedCase& c : cases) {
        SCOPED_TRACE(c.way);
        run([&] {
            draw_screen();
            // Drawing leaves the cursor behind the 'W', and a bare line feed keeps its column.
            // Column 1 is set here so that all four ways can be held to the same end position.
            local_set_cursor(23, 1);
            c.line_feed();
        });
        expect_window_scrolled(1);
        expect_status_rows_kept();
        EXPECT_EQ(local_cursor_row(), 23);
        EXPECT_EQ(local_cursor_column(), 1);
    }
}

TEST_F(ScreenWindowTest, ALineFeedAboveTheWindowsFootOnlyMovesTheCursor) {
    run([] {
        draw_screen();
        local_set_cursor(22, 4);
        local_putc('\n');
    });
    expect_window_scrolled(0);
    EXPECT_EQ(local_cursor_row(), 23);
    EXPECT_EQ(local_cursor_column(), 4);
}

// Unlike local_clear_screen, this clear keeps to the window: rows 1 to 23 go blank and the status
// rows stay.
TEST_F(ScreenWindowTest, ClearingThroughTheAnsiDriverSparesTheStatusLine) {
    run([] {
        draw_screen();
        door_cls();
    });
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(local_row(row), padded("")) << "row " << row;
    expect_status_rows_kept();
    EXPECT_EQ(local_cursor_row(), 1);
    EXPECT_EQ(local_cursor_column(), 1);
}

// A request for row 25 scrolls one line and puts the cursor on row 23. Asking for row 25 again
// only changes the column, so a door that writes one low line in several pieces does not push the
// screen up each time.
TEST_F(ScreenWindowTest, ACursorRequestBelowTheWindowScrollsItOnceForThatRow) {
    int first_row = 0;
    run([&] {
        draw_screen();
        door_gotoxy(25, 1);
        first_row = local_cursor_row();
        door_gotoxy(25, 10);
    });
    expect_window_scrolled(1);
    expect_status_rows_kept();
    EXPECT_EQ(first_row, 23);
    EXPECT_EQ(local_cursor_row(), 23);
    EXPECT_EQ(local_cursor_column(), 10);
}

// Only the last low row asked for is remembered. Going 25, 24, 25 is a new row each time and
// scrolls three lines, which leaves 'D' on row 1.
TEST_F(ScreenWindowTest, RequestsForAnotherLowRowScrollAgain) {
    run([] {
        draw_screen();
        door_gotoxy(25, 1);
        door_gotoxy(24, 1);
        door_gotoxy(25, 1);
    });
    expect_window_scrolled(3);
    expect_status_rows_kept();
}

TEST_F(ScreenWindowTest, AScrollOfTheWholeScreenStopsAtTheWindowsFoot) {
    run([] {
        draw_screen();
        dos::Regs regs;
        // This is the BIOS call to scroll up one line. The corners count from zero: 0x0000 is the
        // top left and 0x184F is row 24, column 79, so the caller asks for the whole screen and
        // the hook has to shorten the area.
        regs.ax = 0x0601;
        regs.bx = 0x0700;
        regs.cx = 0x0000;
        regs.dx = 0x184F;
        dos::int86(0x10, regs);
    });
    expect_window_scrolled(1);
    expect_status_rows_kept();
}

TEST_F(ScreenWindowTest, ClearingTheWholeScreenTakesTheStatusRowsAndAsksForARedraw) {
    // Looked at before serial_close, whose drain polls the keys and so
    // redraws the status line as asked.
    std::string rows;
    int row = 0, col = 0;
    uint8_t bottom = 0;
    uint16_t refresh = 0;
    run([&] {
        draw_screen();
        // The flag is cleared after drawing, so a 1 further down can only come from the clear
        // itself.
        door_state.status_refresh = 0;
        local_clear_screen();
        for (int r = 0; r < pc::screen_rows; ++r) rows += machine.row_text(r);
        row = local_cursor_row();
        col = local_cursor_col();
        // bottom_row counts from zero: 24 is the last row of the screen, so the clear has also
        // opened the window, while a fitted window has 22 here.
        bottom = screen_window.bottom_row;
        refresh = door_state.status_refresh;
    });
    EXPECT_EQ(rows, std::string(size_t(pc::screen_rows * pc::screen_columns), ' '));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    EXPECT_EQ(bottom, 24);
    EXPECT_EQ(refresh, 1);
}

TEST_F(ScreenWindowTest, TheFullWindowLetsRows24And25ScrollAndFitTakesTheCursorBack) {
    int full_row = 0, fitted_row = 0, fitted_col = 0;
    uint8_t fitted_bottom = 0;
    run([&] {
        draw_screen();
        local_window_full();
        full_row = local_cursor_row();
        local_set_cursor(25, 1);
        local_putc('\n');  // the whole screen scrolls now
        local_set_cursor(25, 10);
        // The cursor stands on row 25, outside the window about to be fitted. It is brought back
        // to row 23 with its column kept, and nothing scrolls: the moved status texts are still on
        // rows 23 and 24.
        local_window_fit();
        fitted_row = local_cursor_row();
        fitted_col = local_cursor_col();
        fitted_bottom = screen_window.bottom_row;
    });
    EXPECT_EQ(full_row, 23);
    EXPECT_EQ(local_row(23), padded("STATUS 24"));
    EXPECT_EQ(local_row(24), padded("STATUS 25"));
    EXPECT_EQ(fitted_row, 23);
    EXPECT_EQ(fitted_col, 10);
    EXPECT_EQ(fitted_bottom, 22);
}

// The function is the DOS write call, with the handle in BX and the count in CX. Handles 1 and 2
// both go to the screen, and AX must return the full count, as a caller would take less for a
// failed write. Handle 9 is passed on to DOS, which answers with the carry flag.
TEST_F(ScreenWindowTest, WritesToStandardOutputReportEveryByteAndOtherHandlesReachDos) {
    dos::Regs empty, text, file;
    run([&] {
        static const char bytes[] = "hi";
        empty.ax = 0x4000;
        empty.bx = 1;
        empty.cx = 0;
        empty.ptr = const_cast<char*>(bytes);
        dos::int86(0x21, empty);
        text = empty;
        // The registers were copied after the first call, which had put its count in AX, so the
        // function number has to be set again.
        text.ax = 0x4000;
        text.bx = 2;
        text.cx = 2;
        dos::int86(0x21, text);
        file = text;
        file.ax = 0x4000;
        file.bx = 9;  // never opened
        file.cx = 2;
        dos::int86(0x21, file);
    });
    EXPECT_EQ(empty.ax, 0);
    EXPECT_FALSE(empty.carry);
    EXPECT_EQ(text.ax, 2);
    EXPECT_FALSE(text.carry);
    EXPECT_TRUE(file.carry);
    EXPECT_EQ(local_row(1).substr(0, 3), "hi ");
    EXPECT_EQ(machine.console_output(), "hi");
}

TEST_F(ScreenWindowTest, RequestsTheHooksDoNotTakeReachTheHandlersTheyReplaced) {
    dos::Regs character, date;
    run([&] {
        local_set_cursor(1, 1);
        local_putc('Q');
        // Writing the 'Q' moved the cursor on, and the BIOS reads the character under the cursor,
        // so it is put back first.
        local_set_cursor(1, 1);
        character.ax = 0x0800;
        dos::int86(0x10, character);
        date.ax = 0x2A00;
        dos::int86(0x21, date);
    });
    EXPECT_EQ(character.al(), 'Q');
    EXPECT_EQ(date.cx, pest_test::default_start.year);
}

TEST_F(ScreenWindowTest, TheHooksAreInPlaceOnlyBetweenOpenAndClose) {
    constexpr int count = 4;
    const uint8_t vectors[count] = {0x10, 0x21, 0x23, 0x1B};
    const dos::Isr hooks[count] = {video_hook, dos_output_hook, door_break_handler, break_key_hook};
    dos::Isr before[count], during[count], after[count];
    // The program is run on the machine directly, so that the vectors can be read before the port
    // is opened and again after it is closed. The two arrays go together by index. Each vector
    // must get its old handler back, or it would go on pointing into a door that has ended.
    machine.run_program([&] {
        for (int i = 0; i < count; ++i) before[i] = dos::getvect(vectors[i]);
        serial_open(1);
        for (int i = 0; i < count; ++i) during[i] = dos::getvect(vectors[i]);
        serial_close();
        for (int i = 0; i < count; ++i) after[i] = dos::getvect(vectors[i]);
        return 0;
    });
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(during[i], hooks[i]) << "vector " << int(vectors[i]);
        EXPECT_EQ(after[i], before[i]) << "vector " << int(vectors[i]);
    }
}

}  // namespace
