// The video BIOS: cursor, scrolling, writes and teletype as the caller sees the screen.
#include <gtest/gtest.h>

#include <string>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"

namespace {

void video(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    dos::Regs regs{};
    regs.set_ah(ah);
    regs.set_al(al);
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    dos::int86(0x10, regs);
}

void set_cursor(int row, int column) { video(0x02, 0, 0, 0, uint16_t(row << 8 | column)); }
void teletype(const std::string& text) {
    for (char c : text) video(0x0E, uint8_t(c));
}

// Fills each row with its own letter, A for row 0.
void fill_rows() {
    for (int row = 0; row < 25; ++row) {
        set_cursor(row, 0);
        video(0x09, uint8_t('A' + row), 0x07, 80);
    }
}

TEST(VideoBios, TeletypeWrapsAtColumn80AndScrollsAtRow25) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([] {
        fill_rows();
        set_cursor(24, 78);
        teletype("12");  // the second character fills column 80 and wraps
        teletype("3");
        return 0;
    });
    EXPECT_EQ(pc.machine.row_text(0), std::string(80, 'B')) << "the top row scrolled off";
    EXPECT_EQ(pc.machine.row_text(23).substr(76), "YY12");
    EXPECT_EQ(pc.machine.row_text(24), "3" + std::string(79, ' '));
    EXPECT_EQ(pc.machine.cursor_row(), 24);
    EXPECT_EQ(pc.machine.cursor_column(), 1);
}

TEST(VideoBios, TeletypeControlCharacters) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([] {
        teletype("ab\bc\rd\n\x07");
        return 0;
    });
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 3), "dc ");
    EXPECT_EQ(pc.machine.cursor_row(), 1);
    EXPECT_EQ(pc.machine.cursor_column(), 1) << "LF keeps the column";
    EXPECT_EQ(pc.machine.bell_count(), 1u);
    EXPECT_EQ(pc.machine.cell(1, 1).character, ' ') << "BEL draws nothing";
}

TEST(VideoBios, WriteCharAndAttributeLeavesTheCursor) {
    pc_test::VirtualPc pc;
    dos::Regs read{};
    pc.machine.run_program([&] {
        set_cursor(3, 10);
        video(0x09, '*', 0x1E, 5);
        read.set_ah(0x08);
        dos::int86(0x10, read);
        return 0;
    });
    EXPECT_EQ(pc.machine.row_text(3).substr(9, 7), " ***** ");
    EXPECT_EQ(pc.machine.cell(3, 14).attribute, 0x1E);
    EXPECT_EQ(pc.machine.cell(3, 15).attribute, 0x07);
    EXPECT_EQ(pc.machine.cursor_row(), 3);
    EXPECT_EQ(pc.machine.cursor_column(), 10);
    EXPECT_EQ(read.al(), '*');
    EXPECT_EQ(read.ah(), 0x1E);
}

// Cells follow each other in video memory: a long write runs on into the
// next rows and stops at the end of the page; 0Ah keeps the attributes.
TEST(VideoBios, CharacterWritesRunOnIntoTheNextRowsAndStopAtThePageEnd) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([] {
        set_cursor(2, 78);
        video(0x09, '*', 0x1E, 4);
        set_cursor(3, 79);
        video(0x0A, '-', 0, 1);
        set_cursor(24, 77);
        video(0x09, '#', 0x4F, 10);
        return 0;
    });
    EXPECT_EQ(pc.machine.row_text(2).substr(76), "  **");
    EXPECT_EQ(pc.machine.row_text(3).substr(0, 3), "** ");
    EXPECT_EQ(pc.machine.row_text(3).substr(78), " -");
    EXPECT_EQ(pc.machine.cell(3, 1).attribute, 0x1E);
    EXPECT_EQ(pc.machine.cell(3, 79).attribute, 0x07) << "0Ah leaves the attribute";
    EXPECT_EQ(pc.machine.row_text(24).substr(76), " ###");
    EXPECT_EQ(pc.machine.cell(24, 79).attribute, 0x4F);
    EXPECT_EQ(pc.machine.row_text(0), std::string(80, ' ')) << "nothing wraps to the top";
    EXPECT_EQ(pc.machine.cursor_row(), 24);
    EXPECT_EQ(pc.machine.cursor_column(), 77);
}

struct ScrollCase {
    const char* name;
    uint8_t function, lines, top, left, bottom, right;
    // Expected first character of rows 0..5 at columns 0 and 5.
    const char* column0;
    const char* column5;
};

class VideoScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(VideoScroll, MovesOnlyTheWindowAndBlanksWithTheGivenAttribute) {
    const ScrollCase& c = GetParam();
    pc_test::VirtualPc pc;
    pc.machine.run_program([&] {
        fill_rows();
        video(c.function,
              c.lines,
              0x4F00,
              uint16_t(c.top << 8 | c.left),
              uint16_t(c.bottom << 8 | c.right));
        return 0;
    });
    std::string column0, column5;
    for (int row = 0; row < 6; ++row) {
        column0 += char(pc.machine.cell(row, 0).character);
        column5 += char(pc.machine.cell(row, 5).character);
    }
    EXPECT_EQ(column0, c.column0);
    EXPECT_EQ(column5, c.column5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoScroll,
    ::testing::Values(
        ScrollCase{"up_one_in_rows_1_to_4_columns_2_to_9", 0x06, 1, 1, 2, 4, 9, "ABCDEF", "ACDE F"},
        ScrollCase{"down_two_in_rows_1_to_4", 0x07, 2, 1, 0, 4, 79, "A  BCF", "A  BCF"},
        ScrollCase{"up_two_in_rows_1_to_4", 0x06, 2, 1, 0, 4, 79, "ADE  F", "ADE  F"},
        ScrollCase{
            "down_one_in_rows_1_to_4_columns_3_to_9", 0x07, 1, 1, 3, 4, 9, "ABCDEF", "A BCDF"},
        ScrollCase{"zero_lines_clears_the_window", 0x06, 0, 0, 0, 3, 79, "    EF", "    EF"},
        ScrollCase{
            "more_lines_than_the_window_clears_it", 0x07, 9, 2, 0, 3, 79, "AB  EF", "AB  EF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VideoBios, BlankLinesTakeTheScrollAttribute) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([] {
        video(0x06, 1, 0x4F00, 0x0000, 0x184F);
        return 0;
    });
    EXPECT_EQ(pc.machine.cell(24, 0).attribute, 0x4F);
    EXPECT_EQ(pc.machine.cell(0, 0).attribute, 0x07);
}

// The sysop's display redraws when the screen's generation moves: it moves
// with every change, and only then, however often it is looked at.
TEST(VideoBios, TheScreensGenerationMovesWithEachChangeOnly) {
    pc_test::VirtualPc pc;
    auto run = [&](void (*body)()) {
        const uint64_t before = pc.machine.screen_generation();
        pc.machine.run_program([&] {
            body();
            return 0;
        });
        return pc.machine.screen_generation() != before;
    };
    EXPECT_TRUE(run([] { set_cursor(3, 4); }));
    EXPECT_FALSE(run([] { video(0x03); }));
    EXPECT_FALSE(run([] { video(0x08); }));
    EXPECT_TRUE(run([] { video(0x09, 'x', 0x0007, 1); }));
    EXPECT_TRUE(run([] { teletype("\x07"); }));
    EXPECT_FALSE(run([] {}));
    EXPECT_EQ(pc.machine.screen_generation(), pc.machine.screen_generation());
}

TEST(VideoBios, ReportsCursorAndMode) {
    pc_test::VirtualPc pc;
    dos::Regs cursor{}, mode{};
    pc.machine.run_program([&] {
        set_cursor(7, 33);
        cursor.set_ah(0x03);
        dos::int86(0x10, cursor);
        mode.set_ah(0x0F);
        dos::int86(0x10, mode);
        return 0;
    });
    EXPECT_EQ(cursor.dx, 0x0721);
    EXPECT_EQ(mode.al(), 0x03);
    EXPECT_EQ(mode.ah(), 80);
    EXPECT_EQ(mode.bh(), 0);
}

// A program that polls for something idly waits, so its virtual time runs
// on; a request that changes the screen between the polls is work, and ends
// each run of empty polls; one that only reads or changes nothing does not.
// The polls: a key check, the same value read from a port again and again,
// and the DOS time of day asked for again and again.
enum class Poll {
    key_check,
    port_read,
    time_of_day
};

void poll_once(Poll poll) {
    dos::Regs regs{};
    switch (poll) {
    case Poll::key_check:
        regs.set_ah(0x01);
        dos::int86(0x16, regs);
        break;
    case Poll::port_read: dos::inportb(0x21); break;
    case Poll::time_of_day:
        regs.set_ah(0x2C);
        dos::int86(0x21, regs);
        break;
    }
}

struct VideoRequest {
    uint8_t ah, al;
    uint16_t bx, cx;
};

// The virtual time a program takes that polls `polls` times, the request
// after each poll.
pc::Nanos time_polling(Poll poll, int polls, const VideoRequest& request) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([&] {
        for (int i = 0; i < polls; ++i) {
            poll_once(poll);
            video(request.ah, request.al, request.bx, request.cx, 0x0305);
        }
        return 0;
    });
    return pc.clock.now();
}

struct IdleCase {
    const char* name;
    VideoRequest request;
    bool keeps_idle;
};

class VideoRequestBetweenKeyPolls : public ::testing::TestWithParam<IdleCase> {};

TEST_P(VideoRequestBetweenKeyPolls, EndsTheIdleRunOnlyWhenTheScreenChanges) {
    const IdleCase& c = GetParam();
    const pc::Nanos took = time_polling(Poll::key_check, 800, c.request);
    // 800 polls in runs of 8 wait for about 100 ticks: over 5 s.
    if (c.keeps_idle)
        EXPECT_GT(took, 5 * pc::nanos_per_second);
    else
        EXPECT_LT(took, 100 * pc::nanos_per_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRequestBetweenKeyPolls,
    ::testing::Values(IdleCase{"read_cursor", {0x03, 0, 0, 0}, true},
                      IdleCase{"read_character", {0x08, 0, 0, 0}, true},
                      IdleCase{"get_mode", {0x0F, 0, 0, 0}, true},
                      IdleCase{"set_cursor_shape", {0x01, 0, 0, 0x0607}, true},
                      IdleCase{"set_cursor_on_page_1", {0x02, 0, 0x0100, 0}, true},
                      IdleCase{"set_cursor", {0x02, 0, 0, 0}, false},
                      IdleCase{"write_one_character", {0x09, 'x', 0x0007, 1}, false},
                      IdleCase{"write_three_characters", {0x09, 'x', 0x0007, 3}, false},
                      IdleCase{"write_character_keeping_attribute", {0x0A, 'x', 0, 1}, false},
                      IdleCase{"teletype_bell", {0x0E, 0x07, 0, 0}, false},
                      IdleCase{"scroll_up", {0x06, 1, 0x0700, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct PollCase {
    const char* name;
    Poll poll;
    uint8_t video_function;
    bool keeps_idle;
};

class VideoRequestBetweenPolls : public ::testing::TestWithParam<PollCase> {};

TEST_P(VideoRequestBetweenPolls, EndsEveryKindOfIdleRunWhenTheScreenChanges) {
    const PollCase& c = GetParam();
    const pc::Nanos took = time_polling(c.poll, 2600, {c.video_function, 0, 0, 0});
    // The longest idle run is 256 port reads: 2600 of them wait for ten ticks.
    if (c.keeps_idle)
        EXPECT_GT(took, 400 * pc::nanos_per_ms);
    else
        EXPECT_LT(took, 100 * pc::nanos_per_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRequestBetweenPolls,
    ::testing::Values(PollCase{"key_check_and_cursor_read", Poll::key_check, 0x03, true},
                      PollCase{"key_check_and_cursor_move", Poll::key_check, 0x02, false},
                      PollCase{"port_read_and_cursor_read", Poll::port_read, 0x03, true},
                      PollCase{"port_read_and_cursor_move", Poll::port_read, 0x02, false},
                      PollCase{"time_of_day_and_cursor_read", Poll::time_of_day, 0x03, true},
                      PollCase{"time_of_day_and_cursor_move", Poll::time_of_day, 0x02, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A hook on int 10h that notes each request and hands it on.
PROGRAM_DATA constinit dos::Isr bios_video = nullptr;
PROGRAM_DATA constinit char seen[64] = {};
PROGRAM_DATA constinit unsigned seen_count = 0;

void noting_hook(dos::Regs& regs) {
    if (regs.ah() != 0x0E && seen_count + 3 < sizeof seen) {
        seen[seen_count++] = char('0' + regs.ah());
        seen[seen_count++] = char('A' + regs.dh());
        seen[seen_count++] = ' ';
    }
    bios_video(regs);
}

TEST(VideoBios, TeletypeMovesAndScrollsThroughTheVectorAsAPcBiosDoes) {
    struct Case {
        int row;
        const char* text;
        const char* requests;  // function digit, then the row as a letter (A = row 0)
    };
    const Case cases[] = {
        {3, "x", "2D "},          // placing the cursor only
        {3, "\n", "2D 2E "},      // a line feed on row 3: cursor to row 4
        {3, "\x1b!", "2D 2E "},   // a glyph in column 80 wraps through the vector
        {24, "\x1b!", "2Y 6Y "},  // ...and at row 25 scrolls through it
    };
    for (const Case& c : cases) {
        pc_test::VirtualPc pc;
        pc.machine.run_program([&] {
            bios_video = dos::getvect(0x10);
            dos::setvect(0x10, noting_hook);
            set_cursor(c.row, c.text[1] ? 79 : 0);
            teletype(c.text);
            dos::setvect(0x10, bios_video);
            return 0;
        });
        EXPECT_EQ(std::string(seen, seen_count), c.requests)
            << "row " << c.row << " text " << c.text;
    }
}
