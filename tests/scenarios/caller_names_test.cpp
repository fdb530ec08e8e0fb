// The caller's name from the drop file against the configuration's: letters in either case, whole names only; and the board's name drawn as the sysop wrote it.
#include <gtest/gtest.h>

#include "door_visit.h"
#include "tests/door/drop_file_builders.h"

namespace pest_test {
namespace {

constexpr const char* let_in = "Add/Edit Command? > ";
// The trailing blanks are part of the text that is waited for, so trimming them would loosen the
// match.
constexpr const char* refused = " Sorry, insufficient security!     ";

struct NameCase {
    const char* what;
    std::string sysop_name;  // the configuration's
    std::string caller;      // line 10 of DOOR.SYS, as the board wrote it
    const char* outcome;
};

// GoogleTest finds this overload by the argument's type, so a failing case is reported by its
// label and not as a dump of the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

class CallerName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CallerName, OpensTheAddEditMenuOnlyForTheWholeConfiguredName) {
    const NameCase& c = GetParam();
    BoardSetup board;
    board.sysop_name = c.sysop_name;
    DoorVisit visit("NOBODY", board);
    // The constructor has already put a DOOR.SYS for NOBODY at this path; this one has to replace
    // it before run_door starts the door.
    visit.write_file("BBS\\DOOR.SYS", door_sys_bytes(c.caller));
    visit.enter_main_menu();
    visit.caller_types("4").wait_for_caller_text(c.outcome);
    // Hanging up ends the visit from either outcome, so the script needs no separate way out of
    // the menu for callers who were let in.
    visit.drop_carrier();
    visit.run_door();
    // Wrapping let_in in a string compares the characters, not the pointers. The outcome that was
    // not expected must be absent from everything the line received, so a door that refuses and
    // then opens the menu anyway fails too.
    const std::string other = c.outcome == std::string(let_in) ? refused : let_in;
    EXPECT_EQ(visit.line().received().find(other), std::string::npos) << visit.caller_text();
}

// 12 letters, a space and 12 letters make 25 characters. The name field runs from offset 88 to 113
// in config_bytes, so one NUL is left. It must stay above name_cases, which copies it during
// start-up.
const std::string sysop_of_25 = "ABCDEFGHIJKL MNOPQRSTUVWX";

// The 26-character name differs from the sysop's only after the 25th, so a comparison of a
// shortened copy would let it in. The explicit length 10 keeps the NUL and the X; without it the
// string would end at JOHN DOE and match.
const NameCase name_cases[] = {
    {"DropFileInMixedCase", "JOHN DOE", "John Doe", let_in},
    {"ConfigurationInMixedCase", "John Doe", "JOHN DOE", let_in},
    {"TabInBothNames", "JOHN\tDOE", "JOHN\tDOE", let_in},
    {"NameOfTheWholeField", sysop_of_25, sysop_of_25, let_in},
    {"LongerNameBeginningWithTheSysops", sysop_of_25, sysop_of_25 + "Z", refused},
    {"NulInsideTheName", "JOHN DOE", std::string("JOHN DOE\0X", 10), refused},
    {"OtherName", "JOHN DOE", "JOHN DOES", refused},
};

INSTANTIATE_TEST_SUITE_P(Names, CallerName, ::testing::ValuesIn(name_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// DORINFO gives the name as first and last name: together they must fit.
TEST(CallerName, DorinfoNameThatDoesNotFitMatchesNobody) {
    BoardSetup board;
    board.drop_file_path = "C:\\BBS\\DORINFO1.DEF";
    board.sysop_name = "ABCDEFGHIJKL MNOPQRSTUVWX";
    DoorVisit visit("NOBODY", board);
    // 12 letters, a space and 14 letters make 27 characters; cut to 25 they would equal the
    // sysop's name exactly.
    visit.write_file("BBS\\DORINFO1.DEF",
                     drop_files::crlf_lines(drop_files::dorinfo_lines(
                         {{4, "COM1"}, {7, "ABCDEFGHIJKL"}, {8, "MNOPQRSTUVWXYZ"}})));
    visit.enter_main_menu();
    visit.caller_types("4").wait_for_caller_text(refused);
    visit.drop_carrier();
    visit.run_door();
}

struct BoardNameCase {
    const char* what;
    std::string drop_file_path;
    std::string drop_file;  // "" keeps the DOOR.SYS for MARY ROE
};

void PrintTo(const BoardNameCase& c, std::ostream* out) { *out << c.what; }

class BoardName : public ::testing::TestWithParam<BoardNameCase> {};

const std::string coloured_name = "\x1b[1;33mThe \x1b[5mHive";

TEST_P(BoardName, IsDrawnAsTheSysopWroteIt) {
    const BoardNameCase& c = GetParam();
    BoardSetup board;
    board.bbs_name = coloured_name;
    board.drop_file_path = c.drop_file_path;
    DoorVisit visit("MARY ROE", board);
    if (!c.drop_file.empty()) visit.write_file("BBS\\DORINFO1.DEF", c.drop_file);
    visit.enter_main_menu().quit();
    visit.wait_for_caller_text("...... returning to ");
    EXPECT_EQ(visit.run_door(), 0);
    // The raw bytes prove that the escape sequences arrive unchanged, while the drawn screen
    // proves that they act as colours and leave just The Hive as text.
    const std::string& line = visit.line().received();
    EXPECT_NE(line.find(coloured_name), std::string::npos) << visit.caller_text();
    EXPECT_TRUE(visit.caller_screen().contains("...... returning to The Hive"));
}

const BoardNameCase board_name_cases[] = {
    {"Configuration", "C:\\BBS\\DOOR.SYS", ""},
    {"Dorinfo",
     "C:\\BBS\\DORINFO1.DEF",
     drop_files::crlf_lines(drop_files::dorinfo_lines({{1, coloured_name}, {4, "COM1"}}))},
};

INSTANTIATE_TEST_SUITE_P(Sources, BoardName, ::testing::ValuesIn(board_name_cases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace pest_test
