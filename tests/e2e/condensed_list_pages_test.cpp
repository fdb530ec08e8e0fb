// The condensed list of the built door page by page: every record whole on the
// caller's terminal, whatever its rows, and each page as the sysop sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door_process.h"
#include "tests/e2e/sysop_pane.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

using pest_test::TerminalKind;

constexpr char more_prompt[] = "(NS)nonstop?";
constexpr char last_prompt[] = "> to continue...";

std::string first_name(int number) { return "FIRST" + std::to_string(number); }
std::string last_name(int number) { return "PEST" + std::to_string(number); }
std::string data_phone(int number) { return "555-" + std::to_string(1000 + number); }

std::string pest_list(int count) {
    std::string list;
    for (int n = 1; n <= count; ++n)
        list += pest_record(first_name(n), last_name(n), data_phone(n), "JOHN CALLER", "01/15/92");
    return list;
}

// Record `number`'s row of the condensed list, blanks at its end cut.
std::string list_row(int number) {
    char text[96];
    std::snprintf(text,
                  sizeof text,
                  "%3d   %-22s%-9s %-12s  %-12s   %-8s",
                  number,
                  (last_name(number) + ", " + first_name(number)).c_str(),
                  "01/15/92",
                  data_phone(number).c_str(),
                  "N/A",
                  "N/A");
    std::string row = text;
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Notes the record whose row `text` shows whole.
void note_whole_row(std::string text, int count, std::set<int>& seen) {
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    int number = std::atoi(text.substr(0, 3).c_str());
    if (number >= 1 && number <= count && text == list_row(number)) seen.insert(number);
}

void note_whole_rows(const Caller& caller, int count, std::set<int>& seen) {
    for (int row = 1; row <= caller.screen.rows(); ++row)
        note_whole_row(caller.screen.row_text(row), count, seen);
}

struct PagesCase {
    const char* name;
    int rows;
    int records;
    TerminalKind kind;
};

void PrintTo(const PagesCase& c, std::ostream* out) { *out << c.name; }

class CondensedListPages : public ::testing::TestWithParam<PagesCase> {};

// The sysop's window scrolls above the status line, at row 23; the caller's
// terminal, of 23, 24 or 25 rows, scrolls there too while the door runs, and
// on its whole screen again once the caller is back at the board.
TEST_P(CondensedListPages, ShowEveryRecordWholeAndEachPageAsTheSysopSeesIt) {
    const PagesCase& c = GetParam();
    if (!tool_present("tmux")) GTEST_SKIP() << "tmux is not installed";
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bbs_name=The Hive"});
    folder.write("DOOR.SYS", door_sys());
    folder.write("pest.dat", pest_list(c.records));
    SysopPane sysop(folder);
    ASSERT_NE(sysop.port(), 0) << "the door did not say where it waits";
    TelnetClient client;
    client.type = TelnetClient::Type::names;
    client.name = c.kind == TerminalKind::xterm ? "XTERM-256COLOR" : "ANSI-BBS";
    client.columns = 80;
    client.rows = c.rows;
    Caller caller(pest_test::dial_loopback(uint16_t(sysop.port())), true, client, c.kind);

    ASSERT_TRUE(answers(caller, "> to continue  ", " "));
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    std::set<int> seen;
    // Each page: the caller's and the sysop's screen while the door waits.
    auto page = [&](const std::string& keys, const char* prompt) {
        size_t from = caller.received.size();
        caller.types(keys);
        if (!caller.receives(prompt, from))
            return testing::AssertionFailure() << "no \"" << prompt << "\" on\n"
                                               << caller.screen.text();
        if (!sysop.shows(prompt))
            return testing::AssertionFailure() << "not at the PC:\n" << sysop.pane.capture();
        note_whole_rows(caller, c.records, seen);
        std::string differ = differences(caller, sysop);
        if (!differ.empty()) return testing::AssertionFailure() << differ;
        return testing::AssertionSuccess();
    };
    // A More prompt before records 15, 37, 59 and 81.
    const int more_prompts = c.records > 80 ? 4 : c.records > 58 ? 3 : c.records > 36 ? 2 : 1;
    EXPECT_TRUE(page("2", more_prompt)) << "page 1";
    for (int p = 2; p <= more_prompts; ++p) EXPECT_TRUE(page("\r", more_prompt)) << "page " << p;
    EXPECT_TRUE(page("\r", last_prompt)) << "the last page";
    for (int n = 1; n <= c.records; ++n) EXPECT_TRUE(seen.count(n)) << "record " << n;

    caller.types(" ");
    ASSERT_TRUE(answers(caller, "Pest List Command? > ", "q"));
    ASSERT_TRUE(answers(caller, "Quit to BBS? (Y/n) > ", "\r"));
    EXPECT_TRUE(caller.hung_up());
    // Handed back where the exit text left the cursor, after the closing
    // screen's last line; the board's next line feed on row 23 no longer scrolls.
    int closing_row = 0;
    for (int row = 1; row <= caller.screen.rows(); ++row)
        if (caller.screen.row_text(row).find("returning to The Hive") != std::string::npos)
            closing_row = row;
    ASSERT_NE(closing_row, 0) << caller.screen.text();
    EXPECT_EQ(caller.screen.cursor_row(), closing_row + 2);
    EXPECT_EQ(caller.screen.cursor_column(), 2);
    if (c.rows > 23) {
        caller.screen.feed("\x1b[23;1H\n");
        EXPECT_EQ(caller.screen.cursor_row(), 24);
        EXPECT_NE(caller.screen.row_text(closing_row).find("returning to The Hive"),
                  std::string::npos)
            << caller.screen.text();
    }
}

const PagesCase pages_cases[] = {
    {"bbs_80x25_40_records", 25, 40, TerminalKind::bbs},
    {"bbs_80x25_100_records", 25, 100, TerminalKind::bbs},
    {"xterm_80x24_40_records", 24, 40, TerminalKind::xterm},
    {"xterm_80x24_100_records", 24, 100, TerminalKind::xterm},
    {"xterm_80x23_40_records", 23, 40, TerminalKind::xterm},
    {"xterm_80x23_100_records", 23, 100, TerminalKind::xterm},
};

INSTANTIATE_TEST_SUITE_P(Terminals, CondensedListPages, ::testing::ValuesIn(pages_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The caller at a real terminal emulator: the door on standard input and
// output of a tmux pane of 80 x 24, as a Linux board runs doors for callers
// of today, the pane telling the door what it is by the probe.
TEST(CondensedListPages, InATmuxPaneOf24RowsEveryRecordShowsWholeOnBlack) {
    if (!tool_present("tmux")) GTEST_SKIP() << "tmux is not installed";
    constexpr int records = 40;
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys());
    folder.write("pest.dat", pest_list(records));
    host_test::TmuxPane pane("cd " + folder.path() + " && PEST_COM1=stdio,auto PEST_DISPLAY=none " +
                                 binary("pestdoor") + " PEST.CFG; echo EXIT=$?; sleep 60",
                             80, 24);
    auto shows = [&](const std::string& text) {
        if (pane.wait_for(text)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "no \"" << text << "\" on\n" << pane.capture();
    };
    std::set<int> seen;
    auto note_page = [&] {
        std::istringstream rows(pane.capture());
        for (std::string row; std::getline(rows, row);) note_whole_row(row, records, seen);
    };

    ASSERT_TRUE(shows("> to continue"));
    pane.send_keys("Space");
    ASSERT_TRUE(shows("Pest List Command? >"));
    pane.send_keys("2");
    ASSERT_TRUE(shows(list_row(14)));
    ASSERT_TRUE(shows(more_prompt));
    note_page();
    // Each record's row on black: the pane's own background would be the
    // desktop's, light or dark.
    std::istringstream coloured(pane.capture(true));
    std::vector<std::string> painted_rows;
    for (std::string row; std::getline(coloured, row);)
        if (row.find("PEST") != std::string::npos) painted_rows.push_back(row);
    ASSERT_EQ(painted_rows.size(), 14u) << pane.capture(true);
    for (const std::string& row : painted_rows)
        EXPECT_NE(row.find("\x1b[40m"), std::string::npos) << row;
    EXPECT_EQ(pane.capture(true).find("\x1b[49m"), std::string::npos)
        << "no cell in its own colours";

    pane.send_keys("Enter");
    ASSERT_TRUE(shows(list_row(36)));
    ASSERT_TRUE(shows(more_prompt));
    note_page();
    pane.send_keys("Enter");
    ASSERT_TRUE(shows(last_prompt));
    note_page();
    for (int n = 1; n <= records; ++n) EXPECT_TRUE(seen.count(n)) << "record " << n;

    pane.send_keys("Space");
    ASSERT_TRUE(shows("Pest List Command? >"));
    pane.send_keys("q");
    ASSERT_TRUE(shows("Quit to BBS? (Y/n) >"));
    pane.send_keys("Enter");
    ASSERT_TRUE(shows("EXIT=0"));
}

}  // namespace
}  // namespace e2e
