// The sysop's status line on rows 24 and 25: the caller page for each drop file, the flag cell, the display switch.
#include "door/sysop/status_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "door/console/local_screen.h"
#include "tests/door/sysop_session.h"

namespace sysop_test {
namespace {

using pest_test::Scenario;

// Checks what the sysop's two status rows hold by drawing them inside a Scenario run and then
// reading the PC screen back cell by cell. A test seats JOHN SMITH in door_state, changes the
// fields its case is about, and draws through draw_status_line; the clock tick test goes through
// run_door instead, and the flag key test has a run of its own. Seating has to come before
// drawing, because the rows are built from door_state. local_char and local_attr count columns
// from 1, whereas substr on a local_row string counts from 0, so substr(68) starts at column 69.
constexpr uint8_t row_attr = 0x70;
// Colour of the node field in columns 1 to 3. The older PCBOARD.SYS layout and GENERIC.SYS expect
// row_attr there instead.
constexpr uint8_t node_attr = 0x0B;
// The row colour with the top bit set, 0x70 | 0x80 = 0xF0, which PC text mode shows as the same
// colours blinking.
constexpr uint8_t blink_attr = 0xF0;

// Draws the status line as door_init does, with the cursor and colour of the
// caller's output elsewhere, and writes one more character there.
int draw_status_line(Scenario& s, const std::function<void()>& seat) {
    // The colour 0x1E and the cursor at row 5, column 10 are set before the drawing, so the X
    // written last shows whether status_clear and status_line_refresh put both back.
    return s.run([&] {
        seat();
        local_set_attr(0x1E);
        local_set_cursor(5, 10);
        status_clear();
        status_line_refresh();
        local_putc('X');
        return 0;
    });
}

struct PageCase {
    const char* name;
    DropFileKind kind;
    // Runs after seat_john_smith, so it overrides the seated values; run earlier, it would be
    // overwritten by them.
    std::function<void()> adjust;
    const char* first_text;   // row 24 from column 4 to 68
    const char* second_text;  // row 25 up to column 45
    uint8_t node_attribute;
};

// The seat gives security twice, as the number 10 and as the text "20", so Sec=10 proves that the
// number was used and Sec=20 the text. The older PCBoard layout, PCBoard without the users file
// and GENERIC.SYS expect no Sec at all.
const PageCase page_cases[] = {
    {"PCBOARD.SYS",
     DropFileKind::pcboard_sys,
     nothing,
     "(2400E) JOHN SMITH - TAMPA",
     "03/15/94  Sec=10",
     node_attr},
    {"PCBOARD.SYS, older layout",
     DropFileKind::pcboard_sys,
     [] { door_state.pcboard_old_format = 1; },
     "(2400E) JOHN SMITH - TAMPA",
     "03/15/94",
     row_attr},
    {"PCBOARD.SYS without users file",
     DropFileKind::pcboard_sys,
     [] { door_state.use_users_file = 0; },
     "(2400E) JOHN SMITH - TAMPA",
     "03/15/94",
     node_attr},
    {"PCBOARD.SYS, alarm and printer on",
     DropFileKind::pcboard_sys,
     [] {
         // The page bell stays off, and (A) and (P) stand side by side: a switch that is off
         // leaves no gap.
         door_state.caller_alarm = 1;
         door_state.printer_on = 1;
     },
     "(2400E) JOHN SMITH - TAMPA",
     "03/15/94  Sec=10          (A)(P)",
     node_attr},
    {"GENERIC.SYS, all switches on",
     DropFileKind::generic_sys,
     [] {
         door_state.caller_alarm = 1;
         door_state.page_bell = 1;
         door_state.printer_on = 1;
     },
     "JOHN SMITH - TAMPA",
     "03/15/94          (A)(B)(P)",
     row_attr},
    {"DOOR.SYS, switches not shown",
     DropFileKind::door_sys,
     [] {
         // Both switches are on in door_state, yet the expected row has no marks, because the
         // DOOR.SYS page leaves them out.
         door_state.caller_alarm = 1;
         door_state.page_bell = 1;
     },
     "(2400E) JOHN SMITH - TAMPA",
     "03/15/94  Sec=20",
     node_attr},
    {"DORINFO1.DEF",
     DropFileKind::dorinfo,
     nothing,
     "(2400E) JOHN SMITH - TAMPA",
     "03/15/94  Sec=20",
     node_attr},
    {"CALLINFO.BBS, user record 1",
     DropFileKind::callinfo_bbs,
     [] { door_state.user_record_number = 1; },
     "(2400E) SYSOP - TAMPA",
     "03/15/94  Sec=20",
     node_attr},
    {"local, no city",
     DropFileKind::dorinfo,
     [] {
         // error_corrected is still 1 from the seat, but a LOCAL speed gets no E. The empty city
         // takes its " - " away with it.
         set_text(door_state.connect_speed, "LOCAL");
         door_state.local_mode = 1;
         door_state.caller_city[0] = 0;
     },
     "(LOCAL) JOHN SMITH",
     "03/15/94  Sec=20",
     node_attr},
    {"without error correction",
     DropFileKind::door_sys,
     [] { door_state.error_corrected = 0; },
     "(2400) JOHN SMITH - TAMPA",
     "03/15/94  Sec=20",
     node_attr},
};

TEST(StatusLine, CallerPageColumnByColumn) {
    for (const PageCase& c : page_cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        // Asserted, not just expected: after a run that did not return 0, the screen reads below
        // would mean nothing.
        ASSERT_EQ(draw_status_line(s,
                                   [&] {
                                       seat_john_smith(c.kind);
                                       c.adjust();
                                   }),
                  0);
        const std::string first = s.local_row(24);
        const std::string second = s.local_row(25);
        EXPECT_EQ(first.substr(0, 3), "   ");
        EXPECT_EQ(trimmed(first, 4, 65), c.first_text);
        // Columns 69 to 73 hold the time now, 74 the flag cell, 75 to 79 the logon time, and 80 a
        // blank.
        EXPECT_EQ(first.substr(68), "14:05 13:58 ");
        EXPECT_EQ(trimmed(second, 1, 45), c.second_text);
        EXPECT_EQ(second.substr(45, 10), "ALT-H=Help");
        EXPECT_EQ(trimmed(second, 56, 6), "");
        EXPECT_EQ(second.substr(61), "The Pest List Door ");
        for (int column = 1; column <= 3; ++column)
            EXPECT_EQ(s.local_attr(24, column), c.node_attribute) << "row 24, column " << column;
        for (int column = 4; column <= 80; ++column)
            EXPECT_EQ(s.local_attr(24, column), row_attr) << "row 24, column " << column;
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(s.local_attr(25, column), row_attr) << "row 25, column " << column;
        // The caller's output goes on where it was, in its own colour.
        EXPECT_EQ(s.local_char(5, 10), 'X');
        EXPECT_EQ(s.local_attr(5, 10), 0x1E);
        // The row above the status line must stay blank, so the drawing did not spill upwards.
        EXPECT_EQ(s.local_row(23), std::string(80, ' '));
    }
}

// The first text makes up for the node's width, so that the times keep
// their columns; an empty node leaves one column short, and the second text
// begins in column 80 of row 24.
TEST(StatusLine, NodeOfOtherWidthsKeepsTheTimesInPlace) {
    struct Case {
        const char* node;
        const char* row_24;  // up to the times
        const char* times;   // from column 68
        const char* row_25;  // up to the help hint
        // Column 46 as on the ordinary page; with an empty node the whole second text sits one
        // column further left, hence 45.
        size_t hint_column;  // 1-based
    } cases[] = {
        {"123", "123 (2400E) JOHN SMITH - TAMPA", " 14:05 13:58 ", "03/15/94  Sec=20", 46},
        {"7", "7 (2400E) JOHN SMITH - TAMPA", " 14:05 13:58 ", "03/15/94  Sec=20", 46},
        {"", "(2400E) JOHN SMITH - TAMPA", "14:05 13:58 0", "3/15/94  Sec=20", 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        Scenario s;
        draw_status_line(s, [&] {
            seat_john_smith(DropFileKind::door_sys);
            set_text(door_state.node_number, c.node);
        });
        const std::string first = s.local_row(24);
        const std::string second = s.local_row(25);
        EXPECT_EQ(trimmed(first, 1, 67), c.row_24);
        EXPECT_EQ(first.substr(67), c.times);
        EXPECT_EQ(trimmed(second, 1, 44), c.row_25);
        EXPECT_EQ(second.substr(c.hint_column - 1, 10), "ALT-H=Help");
        // The title starts 16 columns after the hint: 46 + 16 = 62, which is index 61 = 46 + 15
        // for substr.
        EXPECT_EQ(second.substr(c.hint_column + 15, 18), "The Pest List Door");
    }
}

TEST(StatusLine, SysopFlagBlinksBetweenTheTimesWithPcboardOnly) {
    struct Case {
        DropFileKind kind;
        uint8_t shown;
        uint8_t attribute;
    } cases[] = {
        {DropFileKind::pcboard_sys, 'X', blink_attr},
        {DropFileKind::generic_sys, ' ', row_attr},
    };
    for (const Case& c : cases) {
        Scenario s;
        draw_status_line(s, [&] {
            seat_john_smith(c.kind);
            // The X is stored for both kinds, so the blank cell expected with GENERIC.SYS comes
            // from the kind and not from a missing flag.
            door_state.pcboard_record[8] = 'X';
        });
        EXPECT_EQ(s.local_char(24, 74), c.shown);
        EXPECT_EQ(s.local_attr(24, 74), c.attribute);
        EXPECT_EQ(s.local_row(24).substr(68), std::string("14:05") + char(c.shown) + "13:58 ");
    }
}

TEST(StatusLine, TheClockTickRedrawsTheCallerPageEveryMinute) {
    Scenario s;
    std::vector<uint16_t> keys;
    // One Alt-H leaves the help page up. No key follows, so the caller page with 14:06 can only
    // come back through the minute refresh. The 70 seconds are longer than a minute, so a change
    // of minute falls inside each wait.
    s.sysop_presses(pest_test::key::alt_h)
        .wait_for_local_text("Alt ->")
        .wait_for_local_text("14:06 13:58", pest_test::seconds(70))
        .wait_for_local_text("14:07 13:58", pest_test::seconds(70))
        .sysop_types("q");
    run_door(
        s, DropFileKind::pcboard_sys, [] {}, keys);
    EXPECT_EQ(door_state.status_page, 1);
    EXPECT_EQ(door_state.status_refresh, 0);
}

TEST(StatusLine, NothingIsDrawnWhileTheLocalDisplayIsOff) {
    Scenario s;
    draw_status_line(s, [&] {
        seat_john_smith(DropFileKind::pcboard_sys);
        door_state.local_display = 0;
        // A refresh is already requested. It must be used up even though nothing is drawn, or the
        // request would stay pending.
        door_state.status_refresh = 1;
    });
    EXPECT_EQ(door_state.status_refresh, 0);
    for (int row : {24, 25}) {
        EXPECT_EQ(s.local_row(row), std::string(80, ' '));
        // 0x07 instead of row_attr shows that status_clear left the rows uncoloured too.
        EXPECT_EQ(s.local_attr(row, 1), 0x07);
    }
}

TEST(StatusLine, FlagKeyDrawsTheNodeFieldEvenWithTheDisplayOff) {
    Scenario s;
    s.run([] {
        seat_john_smith(DropFileKind::pcboard_sys);
        set_text(door_state.node_number, "12");
        door_state.local_display = 0;
        // Called directly, with no page drawn before it, so what stands in row 24 afterwards was
        // put there by the flag key alone.
        status_flag_key(flag_request_next);
        return 0;
    });
    EXPECT_EQ(s.local_row(24).substr(0, 3), "12 ");
    EXPECT_EQ(s.local_attr(24, 1), node_attr);
    EXPECT_EQ(s.local_char(24, 74), ' ');
    EXPECT_EQ(door_state.pcboard_record[8], ' ');
}

}  // namespace
}  // namespace sysop_test
