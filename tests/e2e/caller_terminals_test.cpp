// Callers of today and of old on the built door over telnet: a UTF-8 xterm sees the screens drawn right, BBS terminals get the door's bytes exactly, keys and texts keep their control bytes out.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "door_process.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

using pest_test::TerminalKind;

constexpr char32_t box_rule = U'\u2500';  // code page 437 C4h

// The door on COM1 waiting for one telnet caller, headless; `line` is the
// line specification's tail after listen:0.
struct Visit {
    DoorProcess door;
    Caller caller;

    Visit(const DoorFolder& folder, TelnetClient client, TerminalKind kind,
          const std::string& line = "")
        : door(folder, {"PEST.CFG"}, {{"PEST_COM1", "listen:0" + line}, {"PEST_DISPLAY", "none"}}),
          caller(pest_test::dial_loopback(uint16_t(door.listening_port())), true, client, kind) {}
};

TelnetClient xterm_client() {
    TelnetClient client;
    client.type = TelnetClient::Type::names;
    client.name = "XTERM-256COLOR";
    client.columns = 80;
    client.rows = 25;
    return client;
}

// Whether the cells from `column` on show `count` box rules.
bool shows_rule(const pest_test::CallerTerminal& screen, int row, int column, int count) {
    for (int c = column; c < column + count; ++c)
        if (screen.cell(row, c).glyph != box_rule) return false;
    return screen.cell(row, column + count).glyph != box_rule;
}

// Each screen where the design puts it, with its box lines, on a terminal
// that reads UTF-8 and does not home after a clear; keys typed there as
// such a terminal sends them.
TEST(CallerTerminals, AUtf8XtermSeesEveryScreenDrawnRightAndItsKeysStoreOnlyText) {
    DoorFolder folder({"drop_file_path=DOOR.SYS", "editor_name_1=ALL"});
    folder.write("DOOR.SYS", door_sys());
    folder.write("pest.dat",
                 pest_record("REN\x82", "SMITH", "555-0001", "JOHN CALLER", "01/15/92"));
    Visit visit(folder, xterm_client(), TerminalKind::xterm);
    Caller& caller = visit.caller;
    auto& screen = caller.screen;

    ASSERT_TRUE(caller.sees("> to continue  ")) << screen.text();
    EXPECT_EQ(screen.row_text(2).substr(24, 28), "Z A R E V    S O F T W A R E");
    EXPECT_TRUE(shows_rule(screen, 8, 20, 37)) << screen.text();
    EXPECT_EQ(screen.cursor_row(), 22);
    EXPECT_EQ(screen.cursor_column(), 56);

    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << screen.text();
    EXPECT_EQ(screen.row_text(4).substr(20, 35), "T h e   P e s t   L i s t   D o o r");
    EXPECT_TRUE(shows_rule(screen, 5, 21, 35));
    EXPECT_TRUE(shows_rule(screen, 8, 30, 17));
    EXPECT_EQ(screen.cursor_row(), 22);
    EXPECT_EQ(screen.cursor_column(), 43);

    caller.types("2");
    ASSERT_TRUE(caller.sees("> to continue...")) << screen.text();
    EXPECT_TRUE(shows_rule(screen, 8, 1, 76)) << screen.text();
    EXPECT_EQ(screen.row_text(9).substr(6, 11), "SMITH, REN?");
    EXPECT_EQ(screen.cell(9, 17).glyph, U'\u00e9') << "code page 437 82h";
    caller.types("x");

    // Add: a cursor key in the name, DEL as Backspace, F1 and Home in the
    // phone, Ctrl-Right and an e-acute in the comment.
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "4"));
    ASSERT_TRUE(answers(caller, "Add/Edit Command? > ", "1"));
    ASSERT_TRUE(caller.sees("Comment4")) << screen.text();
    for (const char* entry : {"jo\x1b[Dhn",
                              "doxx\x7f\x7f"
                              "e",
                              "",
                              "555\x1bOP-1234\x1b[1~",
                              "",
                              "",
                              "",
                              "caf\xc3\xa9\x1b[1;5C ok",
                              "",
                              "",
                              ""})
        caller.types(std::string(entry) + "\r");
    ASSERT_TRUE(caller.sees("Save Record? (Y/n) >  ")) << screen.text();
    caller.types("\r");
    ASSERT_TRUE(caller.sees("Add/Edit Command? > ")) << screen.text();

    caller.types("2");
    ASSERT_TRUE(caller.sees("Enter Record to Edit (Q to Quit): >  ")) << screen.text();
    EXPECT_EQ(screen.row_text(7).substr(27, 20), "Edit A New Pest User");
    EXPECT_TRUE(shows_rule(screen, 8, 28, 20));
    EXPECT_EQ(screen.row_text(10).substr(0, 17), "<F>  FIRST name: ");
    EXPECT_EQ(screen.cursor_row(), 23);
    EXPECT_EQ(screen.cursor_column(), 38);
    caller.types("2\r");
    ASSERT_TRUE(caller.sees("Enter Line to Edit (Q to Quit) >  ")) << screen.text();
    EXPECT_EQ(screen.row_text(10).substr(22, 6), "[JOHN ");
    EXPECT_EQ(screen.row_text(18).substr(8, 12), "[CAF? OK    ");
    EXPECT_EQ(screen.cell(18, 13).glyph, U'\u00e9') << "code page 437 82h, not upper-cased";
    caller.types("\x1b[A"
                 "q");  // a cursor key is no selection
    ASSERT_TRUE(answers(caller, "Save Record? (Y/n) >  ", "n\r"));
    ASSERT_TRUE(answers(caller, "Enter Record to Edit (Q to Quit): >  ", "q\r"));
    ASSERT_TRUE(answers(caller, "Add/Edit Command? > ", "q"));
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "q\r"));
    EXPECT_TRUE(caller.hung_up());
    EXPECT_EQ(visit.door.exit_code(), 0);

    const std::string file = folder.read("pest.dat");
    ASSERT_EQ(file.size(), 2 * 426u);
    const std::string added = file.substr(426);
    EXPECT_EQ(added.substr(0, 5), std::string("JOHN\0", 5));
    EXPECT_EQ(added.substr(12, 4), std::string("DOE\0", 4));
    EXPECT_EQ(added.substr(48, 9), std::string("555-1234\0", 9));
    EXPECT_EQ(added.substr(133, 8), std::string("CAF\x82 OK\0", 8));
}

struct WindowCase {
    const char* name;
    TelnetClient client;
    TerminalKind kind;
    std::string note;  // on the title's first row
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

TelnetClient client_of(const std::string& name, int columns, int rows) {
    TelnetClient client;
    client.type = TelnetClient::Type::names;
    client.name = name;
    client.columns = columns;
    client.rows = rows;
    return client;
}

class WindowNote : public ::testing::TestWithParam<WindowCase> {};

// The screens draw on rows 1 to 23 of 80 columns: a window that cannot hold
// them is named on the title's empty first row, in words that fit it, once;
// the title keeps its rows.
TEST_P(WindowNote, OnlyAWindowThatCannotHoldTheScreensIsToldOnce) {
    const WindowCase& c = GetParam();
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys());
    Visit visit(folder, c.client, c.kind);
    Caller& caller = visit.caller;
    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    EXPECT_EQ(caller.screen.row_text(1), padded(c.note, 80));
    EXPECT_EQ(caller.screen.row_text(2).substr(24, 28), "Z A R E V    S O F T W A R E");
    ASSERT_TRUE(answers(caller, "> to continue  ", " "));
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    if (!c.note.empty()) {
        EXPECT_EQ(caller.received.find(c.note), caller.received.rfind(c.note));
    }
    EXPECT_EQ(caller.screen.row_text(1), std::string(80, ' '));
    ::kill(visit.door.pid(), SIGTERM);
}

const WindowCase window_cases[] = {
    {"xterm_80x24", client_of("XTERM-256COLOR", 80, 24), TerminalKind::xterm, ""},
    {"putty_80x23", client_of("PUTTY", 80, 23), TerminalKind::xterm, ""},
    {"xterm_80x22",
     client_of("XTERM-256COLOR", 80, 22),
     TerminalKind::xterm,
     "Your window is 80x22; these screens need 80x23, please enlarge it."},
    {"xterm_60x24",
     client_of("XTERM-256COLOR", 60, 24),
     TerminalKind::xterm,
     "Your window is 60x24; please enlarge it to 80x23."},
    // A BBS terminal gets the door's bytes exactly: its screen is the one
    // its emulation mode gives, not a window to enlarge.
    {"ansi_bbs_60x24", client_of("ANSI-BBS", 60, 24), TerminalKind::bbs, ""},
};

INSTANTIATE_TEST_SUITE_P(Windows, WindowNote, ::testing::ValuesIn(window_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Cells of rows 1 to 23 that show the terminal's own colours: its background
// anywhere, its foreground under a character.
std::string cells_in_own_colours(const pest_test::CallerTerminal& screen) {
    std::string out;
    for (int row = 1; row <= 23; ++row)
        for (int column = 1; column <= pest_test::CallerTerminal::columns; ++column) {
            pest_test::CallerCell cell = screen.cell(row, column);
            bool shown = cell.glyph != U' ';
            if (cell.own_background || (shown && cell.own_foreground))
                out += "(" + std::to_string(row) + "," + std::to_string(column) + ") ";
        }
    return out;
}

// A terminal of today may be dark on light: every screen is painted as a BBS
// terminal shows it, cleared rows black too, and the terminal gets its own
// colours back with the caller.
TEST(CallerTerminals, TodaysTerminalsSeeEveryScreenOnBlack) {
    DoorFolder folder({"drop_file_path=DOOR.SYS", "editor_name_1=ALL"});
    folder.write("DOOR.SYS", door_sys());
    folder.write("pest.dat", pest_record("ANN", "SMITH", "555-0001", "JOHN CALLER", "01/15/92"));
    Visit visit(folder, xterm_client(), TerminalKind::xterm);
    Caller& caller = visit.caller;
    const struct {
        const char* keys;
        const char* shows;
    } screens[] = {
        {"", "> to continue  "},
        {" ", "Pest List Command? > "},
        {"2", "> to continue..."},
        {"x", "Pest List Command? > "},
        {"1", "More: "},
        {"\r", "Pest List Command? > "},
        {"4", "Add/Edit Command? > "},
        {"1", "Comment4"},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.shows);
        ASSERT_TRUE(answers(caller, "", screen.keys));
        ASSERT_TRUE(caller.sees(screen.shows)) << caller.screen.text();
        EXPECT_EQ(cells_in_own_colours(caller.screen), "") << caller.screen.text();
    }
    ::kill(visit.door.pid(), SIGTERM);
}

TEST(CallerTerminals, TodaysTerminalsGetTheirOwnColoursBackWithTheCaller) {
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys());
    Visit visit(folder, xterm_client(), TerminalKind::xterm);
    Caller& caller = visit.caller;
    ASSERT_TRUE(answers(caller, "> to continue  ", " "));
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "q"));
    ASSERT_TRUE(answers(caller, "Quit to BBS? (Y/n) > ", "\r"));
    EXPECT_TRUE(caller.hung_up());
    const int row = caller.screen.cursor_row(), column = caller.screen.cursor_column();
    caller.screen.feed("board");
    pest_test::CallerCell cell = caller.screen.cell(row, column);
    EXPECT_EQ(cell.glyph, U'b');
    EXPECT_TRUE(cell.own_foreground && cell.own_background) << caller.screen.text();
}

// What the door sends on a line that does nothing to its bytes: the
// title screen as a BBS terminal gets it.
std::string title_bytes(const TelnetClient& client, const std::string& line) {
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys());
    Visit visit(folder, client, TerminalKind::bbs, line);
    EXPECT_TRUE(visit.caller.sees("> to continue  ")) << visit.caller.screen.text();
    ::kill(visit.door.pid(), SIGTERM);
    visit.door.exit_code();
    return visit.caller.received;
}

TEST(CallerTerminals, BbsTerminalsGetTheDoorsBytesExactlyFromTheFirstByteOn) {
    TelnetClient silent;
    const std::string as_ever = title_bytes(silent, ",cp437");
    ASSERT_NE(as_ever.find("\x1b[2J"), std::string::npos);
    ASSERT_NE(as_ever.find(std::string(37, '\xc4')), std::string::npos);

    TelnetClient refuses;
    refuses.type = TelnetClient::Type::refuses;
    TelnetClient ansi;
    ansi.type = TelnetClient::Type::names;
    ansi.name = "ANSI";
    ansi.columns = 80;
    ansi.rows = 25;
    TelnetClient syncterm = ansi;
    syncterm.name = "syncterm";
    for (const TelnetClient* client : {&refuses, &ansi, &syncterm, &silent}) {
        SCOPED_TRACE(client->name);
        EXPECT_EQ(title_bytes(*client, ""), as_ever);
    }
}

// A caller named with escape sequences by the board, and a record that an
// older door stored with one: the views and bulletins show placeholders,
// pest.dat keeps the bytes.
TEST(CallerTerminals, ControlBytesOfTheDropFileAndTheListReachNoScreenAndNoBulletin) {
    DoorFolder folder({"drop_file_path=DOOR.SYS", "editor_name_1=ALL", "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys(1, 60, "EVIL\x1b]0;OWNED\x07\x1b[2J"));
    const std::string list =
        pest_record("JO\x1b[2J", "SMITH", "555\x1b[2J", "OLD\x1b]0;X\x07", "01/15/92");
    folder.write("pest.dat", list);
    Visit visit(folder, xterm_client(), TerminalKind::xterm);
    Caller& caller = visit.caller;

    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    caller.types(" ");
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "1"));
    ASSERT_TRUE(caller.sees("More: ")) << caller.screen.text();
    EXPECT_TRUE(caller.screen.contains("User Name:  JO?[2J SMITH")) << caller.screen.text();
    EXPECT_TRUE(caller.screen.contains("Data Phone: 555?[2J"));
    EXPECT_TRUE(caller.screen.contains("Entered By: OLD?]0;X?"));
    caller.types("\r");
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "2"));
    ASSERT_TRUE(caller.sees("> to continue...")) << caller.screen.text();
    EXPECT_TRUE(caller.screen.contains("SMITH, JO?[2J")) << caller.screen.text();
    caller.types("x");
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "4"));
    ASSERT_TRUE(answers(caller, "Add/Edit Command? > ", "1"));
    ASSERT_TRUE(caller.sees("Comment4"));
    for (const char* entry : {"ann", "brown", "", "555-0002", "", "", "", "", "", "", ""})
        caller.types(std::string(entry) + "\r");
    ASSERT_TRUE(answers(caller, "Save Record? (Y/n) >  ", "\r"));
    ASSERT_TRUE(answers(caller, "Add/Edit Command? > ", "q"));
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "3"));
    ASSERT_TRUE(answers(caller, "Enter Record Number > ", "2\r"));
    ASSERT_TRUE(caller.sees("> to continue..."));
    EXPECT_TRUE(caller.screen.contains("Entered By: EVIL?]0;OWNED??[2J")) << caller.screen.text();
    caller.types("x");
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "q"));
    ASSERT_TRUE(answers(caller, "Quit to BBS? (Y/n) > ", "\r"));
    EXPECT_TRUE(caller.hung_up());
    EXPECT_EQ(visit.door.exit_code(), 0);

    EXPECT_EQ(caller.received.find("\x1b]"), std::string::npos) << "no title was set";
    const std::string file = folder.read("pest.dat");
    EXPECT_EQ(file.substr(0, 426), list) << "the old record keeps its bytes";
    EXPECT_EQ(file.substr(426 + 98, 18), std::string("EVIL\x1b]0;OWNED\x07\x1b[2J"))
        << "the new record's owner is the caller's name as the board gave it";
    for (const std::string& name : {std::string("PESTBLT"), std::string("PESTBLTg")}) {
        const std::string bulletin = folder.read(name);
        EXPECT_NE(bulletin.find("SMITH, JO?[2J"), std::string::npos) << bulletin;
        EXPECT_NE(bulletin.find("555?[2J"), std::string::npos) << bulletin;
        EXPECT_EQ(bulletin.find("\x1b]"), std::string::npos);
    }
    EXPECT_EQ(folder.read("PESTBLT").find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace e2e
