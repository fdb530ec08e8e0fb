// The ANSI console driver as a program sees it: DOS output in, screen cells out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/pc/virtual_pc.h"

namespace {

// Sends text with ANSI escape sequences to DOS standard output and checks the cells, cursor and
// bell count that the virtual PC ends with. One machine serves all the programs of a test, so the
// table cases begin with a sequence that puts the cursor at a known place. Most checks go through
// show(), one program and one handle write per call; two tests send the bytes singly through int
// 21h instead. The last two put a hook on int 10h, which shares globals with the function that
// installs it, to see the video requests themselves.
constexpr uint8_t video_interrupt = 0x10;

class AnsiConsoleTest : public ::testing::Test {
  protected:
    pc_test::VirtualPc pc;
    // Declared after pc because members are initialised in the order of declaration, and this one
    // binds to a part of pc.
    pc::Machine& machine = pc.machine;

    // Runs one program that writes `text` to standard output through DOS.
    void show(const std::string& text) {
        // Each call is a program of its own, so colour set in one show() is gone in the next.
        // Sequences that must act on each other belong in one string.
        machine.run_program([&] {
            write_stdout(text);
            return 0;
        });
    }

    static void write_stdout(const std::string& text) {
        uint16_t done = 0;
        // The count is 16 bits wide, so a text must stay below 65536 bytes. The result is not
        // looked at here; the tests judge by the screen.
        dos::write(dos::stdout_handle, text.data(), uint16_t(text.size()), done);
    }

    uint8_t attribute_at(int row, int column) const { return machine.cell(row, column).attribute; }
    char character_at(int row, int column) const {
        return char(machine.cell(row, column).character);
    }
    std::string row_text(int row) const { return machine.row_text(row); }
    std::string blank_row() const { return std::string(pc::screen_columns, ' '); }

    // Writes a letter on every row, so a clear shows what it spared.
    static std::string fill_rows() {
        std::string text;
        for (int row = 1; row <= pc::screen_rows; ++row) {
            // Each letter goes to an absolute position, not after a line feed, so filling row 25
            // does not scroll the screen.
            text += "\x1b[" + std::to_string(row) + ";1H";
            // Row 1 gets 'A' and row 25 gets 'A' + 24 = 'Y'.
            text += char('A' + row - 1);
        }
        return text;
    }
};

// The attribute byte holds blink in bit 7, the background in bits 4 to 6, bold in bit 3 and the
// foreground in bits 0 to 2. ANSI counts red as 1 and blue as 4, the PC the other way round, so 34
// gives foreground 1 and 31 gives 4.
struct AttributeCase {
    const char* sequence;
    uint8_t attribute;
};

TEST_F(AnsiConsoleTest, RenditionSelectsThePcAttributeOfTheCharactersThatFollow) {
    // Worked for 5;33;44: blink 80h, blue ground 10h and yellow, which is 6 on the PC, make 96h.
    // The empty first case shows the colour a program starts in.
    const AttributeCase cases[] = {
        {"", 0x07},
        {"\x1b[0;32m", 0x02},
        {"\x1b[1;34m", 0x09},
        {"\x1b[1;30m", 0x08},
        {"\x1b[0;33m", 0x06},
        {"\x1b[0;36m", 0x03},
        {"\x1b[1;35m", 0x0D},
        {"\x1b[0;30;47m", 0x70},
        {"\x1b[0;31;47m", 0x74},
        {"\x1b[36;41m", 0x43},
        {"\x1b[5;33;44m", 0x96},
        {"\x1b[1;33m\x1b[34;40m", 0x09},  // no reset: bold stays
        {"\x1b[1;31m\x1b[0m", 0x07},
        {"\x1b[1;31m\x1b[m", 0x07},
        {"\x1b[7m", 0x70},
        {"\x1b[1;32;44;7m", 0x29},        // reverse swaps the colours, bold stays on the foreground
        {"\x1b[1;36;44;8m", 0x11},        // concealed: the foreground takes the background
        {"\x1b[31;99;4m", 0x04},          // unknown and underline change nothing on colour
        {"\x1b[1;31;44m\x1b[;;m", 0x07},  // empty parameters are 0, whatever came before
    };
    for (const AttributeCase& c : cases) {
        // PrintToString writes the escape byte in escaped form, so a failure message does not send
        // the sequence itself to the terminal.
        SCOPED_TRACE(testing::PrintToString(c.sequence));
        // Two characters follow the sequence, to show that the colour lasts beyond the first one.
        show(std::string("\x1b[H") + c.sequence + "XY");
        EXPECT_EQ(character_at(0, 0), 'X');
        EXPECT_EQ(character_at(0, 1), 'Y');
        EXPECT_EQ(attribute_at(0, 0), c.attribute);
        EXPECT_EQ(attribute_at(0, 1), c.attribute);
        // X and Y account for both columns, so the sequence itself neither drew nor moved
        // anything.
        EXPECT_EQ(machine.cursor_column(), 2);
    }
}

// Each SGR parameter alone, after bold blinking green on blue (9Ah).
TEST_F(AnsiConsoleTest, EachRenditionParameterChangesOnlyWhatItNames) {
    // 9Ah is blink 80h, blue ground 10h, bold 08h and green 02h. Parameter 7 swaps the two colours
    // and keeps the rest: 80h + 20h + 08h + 01h = A9h. Parameter 8 copies the blue into the
    // foreground and drops bold, giving 91h. 46 puts cyan, 3, in the ground: BAh. A number without
    // a meaning here leaves 9Ah as it was.
    const AttributeCase cases[] = {
        {"0", 0x07},  {"1", 0x9A},  {"5", 0x9A},  {"7", 0xA9},   {"8", 0x91},    {"30", 0x98},
        {"31", 0x9C}, {"37", 0x9F}, {"40", 0x8A}, {"46", 0xBA},  {"47", 0xFA},   {"2", 0x9A},
        {"4", 0x9A},  {"6", 0x9A},  {"9", 0x9A},  {"29", 0x9A},  {"38", 0x9A},   {"39", 0x9A},
        {"48", 0x9A}, {"49", 0x9A}, {"50", 0x9A}, {"255", 0x9A}, {"9999", 0x9A},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.sequence);
        // The parameter under test gets a sequence of its own, so it acts on a state already set.
        show(std::string("\x1b[H\x1b[0;1;5;32;44m\x1b[") + c.sequence + "mX");
        EXPECT_EQ(attribute_at(0, 0), c.attribute);
    }
}

TEST_F(AnsiConsoleTest, TheSixteenthParameterStillCounts) {
    // 31 comes last in both lists. If it were dropped, X would be 0Fh and not 0Ch. In the second
    // list the 0 before it clears the bold, so Y is plain red, 04h.
    show("\x1b[H\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mX\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;0;31mY");
    EXPECT_EQ(attribute_at(0, 0), 0x0C);
    EXPECT_EQ(attribute_at(0, 1), 0x04);
}

// What a program sees of its output does not depend on how it reached DOS.
TEST_F(AnsiConsoleTest, CharacterOutputDrawsAsAHandleWriteDoes) {
    // The literal is split between \x1b and c because c is a hex digit and would be read as part
    // of the escape. The text stops inside a sequence, so both ways must also agree on an
    // unfinished one.
    const std::string text =
        "\x1b[2J\x1b[1;33;44mTitle\x1b[0m\r\n\x1b[5;70H\x1b[7mreverse text past the row's end"
        "\x1b[s\x1b[10;10H\x1b[31;1mX\x1b[u\x1b[KY\x07\x1b[?7l\x1b[3Aup\x1b[=1;2mZ\x1b"
        "cQ\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;32;45mG\x1b[2;3\x18H\x1b[31\xb0\x1b[8mhidden"
        "\x1b[0;36m\x1b[25;75Hscrolls\r\n\n\x1b[99C\x1b[2Dend\x1b[1;5";
    pc_test::VirtualPc by_characters;
    by_characters.machine.run_program([&] {
        // Function 02h takes one character in DL, so here the driver meets each sequence a byte at
        // a time, while show() below hands over the whole text at once.
        for (char c : text) {
            dos::Regs regs;
            regs.set_ah(0x02);
            regs.set_dl(uint8_t(c));
            dos::int86(0x21, regs);
        }
        return 0;
    });
    show(text);
    const pc::Machine& other = by_characters.machine;
    for (int row = 0; row < pc::screen_rows; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(other.row_text(row), row_text(row));
        for (int column = 0; column < pc::screen_columns; ++column)
            EXPECT_EQ(other.cell(row, column).attribute, attribute_at(row, column));
    }
    EXPECT_EQ(other.cursor_row(), machine.cursor_row());
    EXPECT_EQ(other.cursor_column(), machine.cursor_column());
    EXPECT_EQ(other.bell_count(), 1u);
    EXPECT_EQ(machine.bell_count(), 1u);
    // The console output is the raw bytes, escapes included, unlike the cells, which hold only
    // what was drawn.
    EXPECT_EQ(other.console_output(), text);
    EXPECT_EQ(machine.console_output(), text);
}

struct CursorCase {
    const char* text;
    int row, column;  // 0-based, where the cursor ends
};

TEST_F(AnsiConsoleTest, CursorSequencesMoveWithinTheScreen) {
    // Sequences count from 1 and the expected values from 0, so 10;20 is row 9, column 19, and 3A
    // from there ends on row 6. A missing or zero parameter counts as 1. Moves stop at the edges,
    // but a character drawn in column 80 takes the cursor to the next row.
    const CursorCase cases[] = {
        {"\x1b[3;22H", 2, 21},
        {"\x1b[10;20H\x1b[H", 0, 0},
        {"\x1b[;5H", 0, 4},
        {"\x1b[10;20H\x1b[5;H", 4, 0},
        {"\x1b[10;20H\x1b[;H", 0, 0},
        {"\x1b[0;0f", 0, 0},
        {"\x1b[7;9f", 6, 8},
        {"\x1b[99;99H", 24, 79},
        {"\x1b[99999999;5H", 24, 4},
        {"\x1b[10;20H\x1b[3A", 6, 19},
        {"\x1b[10;20H\x1b[A", 8, 19},
        {"\x1b[10;20H\x1b[0A", 8, 19},
        {"\x1b[10;20H\x1b[99A", 0, 19},
        {"\x1b[10;20H\x1b[2B", 11, 19},
        {"\x1b[10;20H\x1b[99B", 24, 19},
        {"\x1b[10;20H\x1b[5C", 9, 24},
        {"\x1b[10;20H\x1b[99C", 9, 79},
        {"\x1b[10;20H\x1b[4D", 9, 15},
        {"\x1b[10;20H\x1b[99D", 9, 0},
        {"\x1b[10;20H\x1b[s\x1b[1;1Habc\x1b[u", 9, 19},
        {"\x1b[2;3Hx", 1, 3},
        {"\x1b[1;80Hx", 1, 0},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        show(c.text);
        EXPECT_EQ(machine.cursor_row(), c.row);
        EXPECT_EQ(machine.cursor_column(), c.column);
    }
}

TEST_F(AnsiConsoleTest, ACharacterInTheLastCellScrollsTheScreenOnce) {
    // Z has to be in its cell before the scroll: it then ends row 23 beside the Y of the former
    // bottom row, and the row of B has become the top one.
    show(fill_rows() + "\x1b[25;80H\x1b[1;33mZ");
    EXPECT_EQ(row_text(0).substr(0, 1), "B");
    EXPECT_EQ(row_text(23), "Y" + std::string(78, ' ') + "Z");
    EXPECT_EQ(attribute_at(23, 79), 0x0E);
    EXPECT_EQ(row_text(24), blank_row());
    EXPECT_EQ(machine.cursor_row(), 24);
    EXPECT_EQ(machine.cursor_column(), 0);
}

TEST_F(AnsiConsoleTest, EraseDisplayBlanksEveryRowInTheCurrentColourAndHomesTheCursor) {
    // 41 changes only the ground, so the blanks carry 40h + 07h = 47h. The cursor starts in
    // mid-screen, so that its move home can be seen.
    show(fill_rows() + "\x1b[12;40H\x1b[41m\x1b[2J");
    for (int row = 0; row < pc::screen_rows; ++row) {
        EXPECT_EQ(row_text(row), blank_row()) << "row " << row;
        EXPECT_EQ(attribute_at(row, 0), 0x47) << "row " << row;
        EXPECT_EQ(attribute_at(row, 79), 0x47) << "row " << row;
    }
    EXPECT_EQ(machine.cursor_row(), 0);
    EXPECT_EQ(machine.cursor_column(), 0);
}

TEST_F(AnsiConsoleTest, OnlyTheWholeDisplayFormOfEraseIsKnown) {
    for (const char* erase : {"\x1b[J", "\x1b[0J", "\x1b[1J"}) {
        SCOPED_TRACE(testing::PrintToString(erase));
        // From the top left corner an erase to the end would take both letters, and an erase to
        // the start would take the A.
        show(fill_rows() + "\x1b[1;1H" + erase);
        EXPECT_EQ(character_at(0, 0), 'A');
        EXPECT_EQ(character_at(24, 0), 'Y');
    }
}

TEST_F(AnsiConsoleTest, EraseLineBlanksFromTheCursorToTheRowsEndOnly) {
    // The cursor stands on the c, and that cell is erased too. The a and b keep their old
    // attribute, and the row below shows that the erase stops at the row's end.
    show("\x1b[5;1Habcdef\x1b[6;1Hghij\x1b[5;3H\x1b[41m\x1b[K");
    EXPECT_EQ(row_text(4), "ab" + std::string(78, ' '));
    EXPECT_EQ(attribute_at(4, 1), 0x07);
    EXPECT_EQ(attribute_at(4, 2), 0x47);
    EXPECT_EQ(attribute_at(4, 79), 0x47);
    EXPECT_EQ(row_text(5).substr(0, 4), "ghij");
    EXPECT_EQ(machine.cursor_row(), 4);
    EXPECT_EQ(machine.cursor_column(), 2);

    // At the last column there is just one cell to blank, the z; a count one too high would reach
    // the k below.
    show("\x1b[6;76Hvwxyz\x1b[7;1Hklm\x1b[6;80H\x1b[K");
    EXPECT_EQ(row_text(5).substr(75), "vwxy ");
    EXPECT_EQ(row_text(6).substr(0, 3), "klm");
}

TEST_F(AnsiConsoleTest, ControlCharactersActThroughTheTeletype) {
    unsigned bells = machine.bell_count();
    // CR goes back to column 0 and X replaces the a. LF keeps the column, so Y lands in column 1
    // of the next row. Two backspaces lead to column 0 without erasing, and Z leaves the cursor in
    // column 1.
    show("\x1b[3;1Habc\rX\nY\b\bZ\a");
    EXPECT_EQ(row_text(2).substr(0, 3), "Xbc");
    EXPECT_EQ(row_text(3).substr(0, 3), "ZY ");
    EXPECT_EQ(machine.cursor_row(), 3);
    EXPECT_EQ(machine.cursor_column(), 1);
    EXPECT_EQ(machine.bell_count(), bells + 1);
}

struct ParseCase {
    const char* text;
    const char* row_start;  // what row 1 then begins with
    // Differs from 0 where bytes of the broken sequence are themselves shown ahead of the X.
    int x_column;
    uint8_t attribute;  // of the X
};

TEST_F(AnsiConsoleTest, MalformedAndUnknownSequencesAreDroppedOrShownWhole) {
    // In the CR case the cursor returns to column 0 while the parameters go on collecting: 1 and
    // 31 give 0Ch, and X replaces the a. In the last case 5 still gives blink, 80h + 07h, and the
    // huge number selects nothing.
    const ParseCase cases[] = {
        {"\x1b[=7hX", "X", 0, 0x07},  // private modes are not ANSI.SYS's
        {"\x1b[?7lX", "X", 0, 0x07},
        {"\x1b[31 mX", "X", 0, 0x07},        // an intermediate byte voids it
        {"\x1b[1;31\x18X", "X", 0, 0x07},    // CAN abandons it
        {"\x1b[1;31\x1aX", "X", 0, 0x07},    // so does SUB
        {"\x1b[31\x1b[32mX", "X", 0, 0x02},  // a new ESC starts over
        {"ab\x1b[1\r;31mX", "Xb", 0, 0x0C},  // a CR inside still acts
        {"\x1b[3\xb0X", "\xb0X", 1, 0x07},   // a byte of no class ends it and shows
        {"\x1b"
         "cX",
         "\x1b"
         "cX",
         2,
         0x07},  // ESC without [ is shown as it is
        {"\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mX", "X", 0, 0x0F},  // past 16 dropped
        {"\x1b[5;99999999999mX", "X", 0, 0x87},  // huge values are clamped, not wrapped
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        show(std::string("\x1b[H") + c.text);
        std::string start = c.row_start;
        // Only the start is compared, since nothing here clears the row between cases.
        EXPECT_EQ(row_text(0).substr(0, start.size()), start);
        EXPECT_EQ(character_at(0, c.x_column), 'X');
        EXPECT_EQ(attribute_at(0, c.x_column), c.attribute);
    }
}

TEST_F(AnsiConsoleTest, ASequenceMaySpanSeveralDosCalls) {
    // All the calls come from one program, so the half-read sequence has to be kept from one int
    // 21h to the next.
    machine.run_program([&] {
        for (char c : std::string("\x1b[4;7H\x1b[1;32mQ")) {
            dos::Regs regs;
            regs.set_ah(0x02);
            regs.set_dl(uint8_t(c));
            dos::int86(0x21, regs);
        }
        return 0;
    });
    EXPECT_EQ(character_at(3, 6), 'Q');
    EXPECT_EQ(attribute_at(3, 6), 0x0A);
}

TEST_F(AnsiConsoleTest, AFreshProgramStartsInLightGreyOutsideAnySequence) {
    // The first program ends in bright red and in mid-sequence. The second sets no colour, so its
    // X shows the one it was given at the start.
    show("\x1b[1;31m\x1b[3");
    show("\x1b[HX");
    EXPECT_EQ(character_at(0, 0), 'X');
    EXPECT_EQ(attribute_at(0, 0), 0x07);
}

// What reached int 10h, recorded by a hook that hands every request on.
struct VideoRequest {
    // What the registers mean depends on the function: for 09h AL is the character, BL its
    // attribute and CX the repeat count; for 06h AL is the number of lines and DX the lower right
    // corner.
    uint8_t function, al, bl;
    uint16_t cx, dx;
};
// The hook is handed nothing but the registers, so its record and its settings are globals. The
// list stays filled after a run for the test to read.
std::vector<VideoRequest> video_requests;
// The handler that was on int 10h before the hook, which calls it for each request it passes on.
dos::Isr bios_video = nullptr;
bool drop_character_writes = false;

void recording_hook(dos::Regs& regs) {
    // Recorded before the drop and before the BIOS runs, so dropped writes are listed too and the
    // values are those of the request, not of the answer.
    video_requests.push_back({regs.ah(), regs.al(), regs.bl(), regs.cx, regs.dx});
    if (drop_character_writes && regs.ah() == 0x09) return;
    bios_video(regs);
}

// Shows `text` with the recording hook on int 10h for the length of it.
void show_through_hook(pc::Machine& machine, const std::string& text, bool drop_writes) {
    video_requests.clear();
    drop_character_writes = drop_writes;
    machine.run_program([&] {
        // The old handler must be stored before the hook goes in, because the hook calls through
        // bios_video. It is put back before the program returns.
        bios_video = dos::getvect(video_interrupt);
        dos::setvect(video_interrupt, recording_hook);
        uint16_t done = 0;
        dos::write(dos::stdout_handle, text.data(), uint16_t(text.size()), done);
        dos::setvect(video_interrupt, bios_video);
        return 0;
    });
    drop_character_writes = false;
}

TEST_F(AnsiConsoleTest, EverythingIsDrawnThroughTheVideoInterrupt) {
    show_through_hook(machine, "\x1b[1;31mA\r\n\x1b[2J\x1b[K\x1b[3;4H", false);
    std::vector<uint8_t> functions;
    for (const VideoRequest& r : video_requests) {
        EXPECT_TRUE(r.function == 0x02 || r.function == 0x03 || r.function == 0x06 ||
                    r.function == 0x09 || r.function == 0x0E)
            << "function " << int(r.function);
        // 03h only reads the cursor position, so the expected order leaves it out.
        if (r.function != 0x03) functions.push_back(r.function);
    }
    // A in its own attribute, the cursor on; CR and LF by teletype, the BIOS
    // moving the cursor for the line feed; the clear as one scroll of the
    // whole screen and home; the line end; CUP.
    const std::vector<uint8_t> expected = {0x09, 0x02, 0x0E, 0x0E, 0x02, 0x06, 0x02, 0x09, 0x02};
    EXPECT_EQ(functions, expected);
    // This is the first request of all, so a cursor query ahead of the A would fail the checks
    // below.
    const VideoRequest& a = video_requests.front();
    EXPECT_EQ(a.al, 'A');
    EXPECT_EQ(a.bl, 0x0C);
    EXPECT_EQ(a.cx, 1);
    for (const VideoRequest& r : video_requests) {
        if (r.function == 0x06) {
            EXPECT_EQ(r.al, 0);       // clear
            EXPECT_EQ(r.dx, 0x184F);  // to row 24, column 79
        }
        if (r.function == 0x0E) {
            EXPECT_TRUE(r.al == '\r' || r.al == '\n');
        }
    }
}

TEST_F(AnsiConsoleTest, AHookThatTakesTheCharacterWritesLeavesTheScreenUntouched) {
    show_through_hook(machine, "\x1b[HHELLO", true);
    EXPECT_EQ(row_text(0), blank_row());
    // 09h does not move the cursor. The driver moves it by separate requests, which the hook lets
    // through, so it still advances five columns.
    EXPECT_EQ(machine.cursor_column(), 5);
}

}  // namespace
