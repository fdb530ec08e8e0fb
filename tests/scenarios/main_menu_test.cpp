// The door's start, the main menu's commands, the Add/Edit access (also with names unset) and the ways a run ends (also at a question, or when time is up).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "app/pest_main.h"
#include "door_visit.h"
#include "tests/door/drop_file_builders.h"

namespace pest_test {
namespace {

// One board setup, one caller and what pressing 4 at the main menu must lead to. A null typed
// means the row expects no password question at all, while an empty typed means the question comes
// and the caller answers with Enter alone.
struct AccessCase {
    const char* what;
    const char* caller;
    const char* editor_name_1;
    const char* editor_name_2;
    const char* password;  // configured
    const char* typed;     // nullptr: no password question expected
    const char* outcome;   // text on the caller's screen
};

// googletest finds this by the argument's type and uses it to show the parameter in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.what; }

class AccessScenario : public ::testing::TestWithParam<AccessCase> {};

// The calls on visit before run_door only queue what the caller will do; the steps take place
// while the door runs inside run_door. Locals that the lambdas fill by reference must therefore
// outlive that call, and they may be checked only after it.
TEST_P(AccessScenario, LetsInOnlyTheNamedCallersWithThePassword) {
    const AccessCase& c = GetParam();
    BoardSetup board;
    board.editor_name_1 = c.editor_name_1;
    board.editor_name_2 = c.editor_name_2;
    board.edit_password = c.password;
    DoorVisit visit(c.caller, board);
    visit.enter_main_menu();
    visit.caller_types("4");
    // Only rows with a configured password reach the question. The wait includes the ten asterisks
    // after it, so the answer is typed once the whole field is drawn.
    if (c.typed != nullptr) {
        visit.wait_for_caller_text("Enter Password: **********");
        visit.caller_types(std::string(c.typed) + "\r");
    }
    std::string outcome_row;
    bool blinking = false;
    // The screen is read at the moment the outcome appears, because the message is taken away
    // again later. Position is kept as "row:column", both counted from 1: a text found at offset
    // 26 of row 15 gives "15:27".
    visit.wait_for_caller_text(c.outcome).then([&] {
        const CallerTerminal& screen = visit.caller_screen();
        // This cell lies inside the security message, which is expected to start at row 22, column
        // 22. It is read in every row of the table but checked only for that message.
        blinking = screen.cell(22, 23).blink;
        for (int row = 1; row <= 25; ++row) {
            if (screen.row_text(row).find(c.outcome) != std::string::npos) {
                outcome_row = std::to_string(row) + ":" +
                              std::to_string(screen.row_text(row).find(c.outcome) + 1);
            }
        }
    });
    // Nobody quits in this scenario, so the lost carrier is what ends the run. Three seconds
    // outlast both refusal messages, which stand for 2 and 1.5 seconds.
    visit.wait_for(seconds(3)).drop_carrier();
    visit.run_door();
    // The string is filled only in the lambda above, so an empty one means the outcome was never
    // located on the screen.
    EXPECT_NE(outcome_row, "") << c.what;
    if (std::string(c.outcome) == "SORRY, WRONG PASSWORD !!") {
        EXPECT_EQ(outcome_row, "15:27") << c.what;
    }
    if (std::string(c.outcome) == " Sorry, insufficient security!     ") {
        EXPECT_EQ(outcome_row, "22:22") << c.what;
        EXPECT_TRUE(blinking) << c.what;
    }
    // An empty answer has to be left out: find("") succeeds at offset 0, so the check would fail
    // for it. The search is case-sensitive and covers the whole run, so a new row's typed text
    // must not be something the door prints anyway.
    if (c.typed != nullptr && c.typed[0] != '\0') {
        // The typed password is echoed as asterisks only.
        EXPECT_EQ(visit.line().received().find(c.typed), std::string::npos) << c.what;
    }
}

// The refusals show how strict the name check is: "SYSOP" is let in only with its trailing blank,
// and "JOHN DOE " is refused because of one. ALL as editor name admits any caller. Passwords
// compare without regard to case in both directions, HIVE against hive and hive against Hive. No
// row sets the sysop's name, so the table relies on BoardSetup's default being JOHN DOE.
const AccessCase access_cases[] = {
    {"the sysop by name", "JOHN DOE", "", "", "", nullptr, "Add/Edit Command? > "},
    {"SYSOP with the blank", "SYSOP ", "", "", "", nullptr, "Add/Edit Command? > "},
    {"SYSOP without the blank",
     "SYSOP",
     "",
     "",
     "",
     nullptr,
     " Sorry, insufficient security!     "},
    {"second editor", "MARY ROE", "", "MARY ROE", "", nullptr, "Add/Edit Command? > "},
    {"first editor ALL", "ANYBODY", "ALL", "", "", nullptr, "Add/Edit Command? > "},
    {"names compare exactly",
     "JOHN DOE ",
     "",
     "",
     "",
     nullptr,
     " Sorry, insufficient security!     "},
    {"right password", "JOHN DOE", "", "", "HIVE", "hive", "Add/Edit Command? > "},
    {"password configured in small letters",
     "JOHN DOE",
     "",
     "",
     "hive",
     "Hive",
     "Add/Edit Command? > "},
    {"wrong password", "JOHN DOE", "", "", "HIVE", "WASP", "SORRY, WRONG PASSWORD !!"},
    {"empty answer", "JOHN DOE", "", "", "HIVE", "", "SORRY, WRONG PASSWORD !!"},
};

// Test names may hold only letters, digits and underscores, so the index stands in for the text in
// what. Inserting a row in the middle renames the tests after it.
INSTANTIATE_TEST_SUITE_P(Callers, AccessScenario, ::testing::ValuesIn(access_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// A run cut short either at the title screen or at the main menu's prompt. The place decides the
// exit code, the way decides the text.
struct CutOffCase {
    const char* what;
    bool at_title;
    int how;  // 0 carrier lost, 1 the sysop's F8, 2 no key for three minutes,
              // 3 Ctrl-C at the PC, 4 Ctrl-Break at the PC
    const char* exit_text;
    int exit_code;
};

void PrintTo(const CutOffCase& c, std::ostream* out) { *out << c.what; }

class CutOffScenario : public ::testing::TestWithParam<CutOffCase> {};

// However the run is cut off, the reason must be printed exactly once, no bulletin may appear and
// the list file must keep its bytes. Only the exit code depends on how far the caller had come.
TEST_P(CutOffScenario, EndsTheRunOnceWithItsExitCodeAndNoBulletins) {
    const CutOffCase& c = GetParam();
    DoorVisit visit("MARY ROE");
    visit.write_list(numbered_entries(2));
    if (c.at_title) {
        visit.wait_for_caller_text("> to continue  ");
    } else {
        visit.enter_main_menu();
    }
    // The value 2 has no branch on purpose: nothing more is queued, so the door sits without a key
    // until its own idle limit ends the run.
    if (c.how == 0) {
        visit.drop_carrier();
    } else if (c.how == 1) {
        visit.sysop_presses(key::f8);
    } else if (c.how == 3) {
        visit.sysop_presses(key::ctrl_c);
    } else if (c.how == 4) {
        // Ctrl-Break is raised on the machine and not typed as a key. It has to be wrapped in
        // then() to happen at this point of the visit; called directly it would come before the
        // door has started.
        visit.then([&] { visit.machine().press_ctrl_break(); });
    }
    EXPECT_EQ(visit.run_door(), c.exit_code) << c.what;
    // The count catches a text that is missing as well as one printed a second time while the run
    // winds down.
    EXPECT_EQ(count_of(visit.local_text(), c.exit_text), 1) << c.what << "\n" << visit.describe();
    // The bulletins are written on the way out through Quit, which none of these runs takes. The
    // ANSI bulletin has the plain one's path with a "g" added, so both names are checked.
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLT")) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLTg")) << c.what;
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(numbered_entries(2))) << c.what;
}

// Every ending at the prompt gives exit code 1 and every ending at the title gives 0, whatever the
// cause. Ctrl-C and Ctrl-Break share the text of the sysop's F8.
const CutOffCase cut_off_cases[] = {
    {"carrier lost at the prompt", false, 0, "CARRIER DROPPED! msg", 1},
    {"sysop at the prompt", false, 1, "Sysop return request msg", 1},
    {"idle at the prompt", false, 2, "Keyboard Timeout msg", 1},
    {"carrier lost at the title", true, 0, "CARRIER DROPPED! msg", 0},
    {"idle at the title", true, 2, "Keyboard Timeout msg", 0},
    {"Ctrl-C at the PC at the prompt", false, 3, "Sysop return request msg", 1},
    {"Ctrl-Break at the PC at the prompt", false, 4, "Sysop return request msg", 1},
    {"Ctrl-C at the PC at the title", true, 3, "Sysop return request msg", 0},
};

INSTANTIATE_TEST_SUITE_P(Ways, CutOffScenario, ::testing::ValuesIn(cut_off_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// The message is written after the prompt on the same row and must be wiped again without harming
// the prompt.
TEST(MainMenuScenario, KeyThatIsNoCommandIsAnsweredOnThePromptLine) {
    // A caller's letter, and an extended key of the PC's keyboard that no sysop key takes.
    for (bool from_sysop : {false, true}) {
        DoorVisit visit;
        visit.enter_main_menu();
        if (from_sysop) {
            visit.sysop_presses(key::up);
        } else {
            visit.caller_types("x");
        }
        std::string row_with_message, row_after;
        visit.wait_for_caller_text(" Enter only from above list !! ").then([&] {
            row_with_message = visit.caller_screen().row_text(22);
        });
        // The message stands for 1.2 seconds, so two seconds later the row must be back to the
        // bare prompt.
        visit.wait_for(seconds(2)).then([&] { row_after = visit.caller_screen().row_text(22); });
        visit.quit();
        EXPECT_EQ(visit.run_door(), 0);
        // The prompt takes 42 columns and the message 31, which makes the 73 compared here.
        EXPECT_EQ(row_with_message.substr(0, 73),
                  "  ( 0 used, 60 left) Pest List Command? >  Enter only from above list !! ");
        // The 42 columns of the prompt and 38 blanks fill the 80 columns, so a leftover of the
        // message anywhere on the row would show.
        EXPECT_EQ(row_after,
                  std::string("  ( 0 used, 60 left) Pest List Command? > ") + std::string(38, ' '));
    }
}

// Keys that choose a sort from the main menu, and the first names expected from top to bottom
// afterwards.
struct SortCase {
    const char* keys;
    const char* order;  // first names down the condensed list
};

void PrintTo(const SortCase& c, std::ostream* out) { *out << c.keys; }

class SortScenario : public ::testing::TestWithParam<SortCase> {};

// Sorts the list through the menu, reads the order back from the condensed list on the caller's
// screen, and then makes sure that PEST.DAT still has the order it was written in.
TEST_P(SortScenario, ReordersTheListTheViewsShowButNotTheFile) {
    const SortCase& c = GetParam();
    DoorVisit visit;
    // The first names are single letters so that an order can be written as three characters. The
    // dates straddle a new year: compared as text, 12/01/91 would come after both 1992 dates,
    // while by calendar it comes first. A has no data phone, which puts it last when sorting by
    // that field.
    std::vector<PestEntry> list(3);
    list[0].first_name = "B", list[0].last_name = "MIDDLE", list[0].entry_date = "12/01/91";
    list[0].data_phone = "555-0000";
    list[1].first_name = "A", list[1].last_name = "ABLE", list[1].entry_date = "01/15/92";
    list[2].first_name = "C", list[2].last_name = "ZED", list[2].entry_date = "03/05/92";
    list[2].data_phone = "212-0000";
    visit.write_list(list);
    visit.enter_main_menu();
    // The sorting message stands for one second; two seconds let it pass before the next key is
    // typed.
    visit.caller_types(c.keys).wait_for(seconds(2));
    std::string order;
    visit.caller_types("2").wait_for_caller_text("> to continue...").then([&] {
        // The three records stand on rows 9 to 11 as "LAST, FIRST", so the character two places
        // after the comma is the first name. On a row without ", " find gives npos, and npos + 2
        // wraps round to 1: a stray character enters the order and no exception is thrown.
        for (int row = 9; row <= 11; ++row) {
            std::string text = visit.caller_screen().row_text(row);
            order += text.substr(text.find(", ") + 2, 1);
        }
    });
    visit.caller_types(" ").wait_for_caller_text("M a i n   M e n u").drop_carrier();
    visit.run_door();
    EXPECT_EQ(order, c.order) << c.keys;
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list));
}

// Name gives ABLE, MIDDLE, ZED; data phone gives 212, 555, none. For the date, a in either case
// sorts oldest first, while d and a bare Enter both sort newest first.
const SortCase sort_cases[] = {
    {"5", "ABC"},
    {"6", "CBA"},
    {"7a", "BAC"},
    {"7A", "BAC"},
    {"7\r", "CAB"},
    {"7d", "CAB"},
};

INSTANTIATE_TEST_SUITE_P(Keys, SortScenario, ::testing::ValuesIn(sort_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// A start that must fail, with the exact text expected on the PC's console.
struct StartCase {
    const char* what;
    std::string drop_file_path;
    std::vector<std::string> args;  // after the program name
    std::string message;
};

TEST(StartScenario, FailedStartPrintsTheMessageAndEndsWithCodeOne) {
    // Paths come back in capitals, however they were configured. Of the 25 letters in the row
    // without a NUL only 24 are reported, so the last byte of the field never counts as part of
    // the path. That row also gets the message about the kind although no such file is made here.
    const StartCase cases[] = {
        {"no drop file",
         "c:\\bbs\\nothere\\door.sys",
         {config_path},
         "Error opening system file - C:\\BBS\\NOTHERE\\DOOR.SYS"},
        {"unknown kind",
         "c:\\bbs\\caller.txt",
         {config_path},
         "Unknown BBS file type - C:\\BBS\\CALLER.TXT"},
        {"no argument", "C:\\BBS\\DOOR.SYS", {}, ""},
        {"drop file path without its NUL",
         std::string(25, 'x'),
         {config_path},
         "Unknown BBS file type - " + std::string(24, 'X')},
        {"a bad port given as second argument",
         "C:\\BBS\\DOOR.SYS",
         {config_path, "PORT:ZZ"},
         "Port syntax error: USAGE: PORT:AAAA:X AAAA=COMBASE X=IRQ"},
    };
    for (const StartCase& c : cases) {
        BoardSetup board;
        board.drop_file_path = c.drop_file_path;
        DoorVisit visit("MARY ROE", board);
        // The file of the unknown kind really exists, so that row fails because of its name and
        // not because the file is missing.
        visit.write_file("BBS\\CALLER.TXT", "MARY\r\n");
        std::vector<std::string> args = {"PESTDOOR"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // pest_main is run with the row's own arguments, after the program name that a C main
        // expects first.
        EXPECT_EQ(visit.run(pest_main, args), 1) << c.what;
        EXPECT_EQ(visit.machine().console_output(), c.message) << c.what;
        // A start that fails must do so before a single byte goes to the caller.
        EXPECT_EQ(visit.line().received(), "") << c.what;
    }
}

// A bad configuration has its own exit code, 3, apart from the 1 of the other failed starts, and
// its message tells the sysop how to make the file anew.
TEST(StartScenario, UnusableConfigurationSaysWhatIsWrongAndEndsWithCodeThree) {
    struct Case {
        const char* what;
        const char* bytes;  // nullptr: no file
        int size;
        std::string message;
    };
    // Shared by the rows in which the file exists but has the wrong size; a file that cannot be
    // opened gets different advice.
    const std::string fix = "; make it again with pestcfg C:\\DOORS\\PEST.CFG create";
    // A null bytes means that there is no file, an empty one that the file exists with no content.
    // The size must be exactly 205: the 204-byte row pins the edge, so a file lacking just its
    // last byte is refused too.
    const Case cases[] = {
        {"no such file",
         nullptr,
         0,
         "The configuration file C:\\DOORS\\PEST.CFG cannot be opened; make it with pestcfg "
         "C:\\DOORS\\PEST.CFG create, or name the file the door should read"},
        {"empty", "", 0, "The configuration file C:\\DOORS\\PEST.CFG is empty" + fix},
        {"short",
         "C:\\BBS\\DOOR.SYS",
         100,
         "The configuration file C:\\DOORS\\PEST.CFG holds 100 bytes, not 205" + fix},
        {"one byte short",
         "C:\\BBS\\DOOR.SYS",
         204,
         "The configuration file C:\\DOORS\\PEST.CFG holds 204 bytes, not 205" + fix},
    };
    for (const Case& c : cases) {
        DoorVisit visit("MARY ROE");
        // Each round starts from a fresh visit, whose configuration is then removed or
        // overwritten.
        if (c.bytes == nullptr) {
            std::filesystem::remove(visit.host_path(config_path));
        } else {
            std::string bytes(c.bytes);
            // Pads the short text with NULs up to the row's size; for size 0 the string stays
            // empty.
            bytes.resize(size_t(c.size), '\0');
            visit.write_file(config_path, bytes);
        }
        EXPECT_EQ(visit.run(pest_main, {"PESTDOOR", config_path}), 3) << c.what;
        EXPECT_EQ(visit.machine().console_output(), c.message) << c.what;
        EXPECT_EQ(visit.line().received(), "") << c.what;
    }
}

// The environment variable must win over the configured path, which points to a file that does not
// exist. A run that reaches the title therefore proves that the variable's path was used.
TEST(StartScenario, DropFileSettingOverridesTheConfigurationsPath) {
    BoardSetup board;
    board.drop_file_path = "C:\\BBS\\NOTHERE\\DOOR.SYS";
    DoorVisit visit("MARY ROE", board);
    // This folder is 137 characters long, far beyond the 24 that the configuration's field can
    // carry, so a path cut to that length would not be found.
    const std::string long_folder = "NODES/" + std::string(60, 'n') + "/" + std::string(70, 'o');
    visit.write_file(long_folder + "/door32.sys",
                     drop_files::crlf_lines(drop_files::door32_sys_lines({{1, "1"}, {2, "1"}})));
    visit.wait_for_caller_text("> to continue  ").drop_carrier();
    // The variable uses forward slashes and small letters, which must be accepted as they are. It
    // has to be set before the run starts.
    visit.machine().set_env(drop_file_variable, "C:/" + long_folder + "/door32.sys");
    EXPECT_EQ(visit.run(pest_main, {"PESTDOOR", config_path}), 0);
    EXPECT_NE(visit.caller_screen().text().find("Z A R E V"), std::string::npos);

    // A failure names the path of the setting, whole.
    DoorVisit missing("MARY ROE", board);
    // The same long folder with one more that was never made, 156 characters in all. The message
    // must show each of them, in capitals and with the forward slashes kept.
    const std::string path = "C:/" + long_folder + "/GONE/DOOR32.SYS";
    missing.machine().set_env(drop_file_variable, path);
    EXPECT_EQ(missing.run(pest_main, {"PESTDOOR", config_path}), 1);
    std::string upper = path;
    // toupper is defined only for values of unsigned char and EOF, hence the cast before the call.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(missing.machine().console_output(), "Error opening system file - " + upper);
}

// PORT:ZZ as the last of two arguments stops the start with a syntax error. With a further
// argument after it the port is not looked at, and the run reaches the title.
TEST(StartScenario, ThirdArgumentLeavesTheSecondUnused) {
    DoorVisit visit;
    visit.wait_for_caller_text("> to continue  ").drop_carrier();
    EXPECT_EQ(visit.run(pest_main, {"PESTDOOR", config_path, "PORT:ZZ", "MORE"}), 0);
    EXPECT_EQ(visit.machine().console_output().find("Port syntax error"), std::string::npos);
}

// Without colour the title must come out in plain light grey, yet the title and the prompt must
// still be found at their usual places.
TEST(StartScenario, CallerWithoutColourStillGetsCursorPositioning) {
    DoorVisit visit;
    std::string door_sys = door_sys_bytes("MARY ROE");
    // Swaps the GR line for NG. The line breaks on both sides keep the match to a whole line of
    // six bytes; if it were not there, replace would throw and the test would fail at once.
    door_sys.replace(door_sys.find("\r\nGR\r\n"), 6, "\r\nNG\r\n");
    visit.write_file("BBS\\DOOR.SYS", door_sys);
    visit.enter_main_menu();
    CallerCell title{};
    std::string prompt_row;
    // Read while the main menu is up, before quit() replaces the screen with the closing one.
    visit.then([&] {
        title = visit.caller_screen().cell(4, 21);
        prompt_row = visit.caller_screen().row_text(22);
    });
    visit.quit();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(title.character, 'T');
    EXPECT_EQ(title.foreground, 7);
    EXPECT_FALSE(title.bold);
    EXPECT_EQ(prompt_row.substr(0, 42), "  ( 0 used, 60 left) Pest List Command? > ");
    // The banner carries its own colours, whatever the caller reported.
    EXPECT_NE(visit.line().received().find("\x1b[46m\x1b[1;33;41m  Z A R E V"), std::string::npos);
}

// An access check in which the caller's name, the sysop's name or the editor's name may be empty.
struct NamelessCase {
    const char* what;
    const char* caller;
    const char* sysop_name;
    const char* editor_name_1;
    const char* outcome;  // on the caller's screen
};

void PrintTo(const NamelessCase& c, std::ostream* out) { *out << c.what; }

class NamelessAccess : public ::testing::TestWithParam<NamelessCase> {};

// An empty configured name means that nobody is named, so a caller with an empty name must not
// match it, although the two strings are equal.
TEST_P(NamelessAccess, EmptyConfiguredNamesMatchNobody) {
    const NamelessCase& c = GetParam();
    BoardSetup board;
    board.sysop_name = c.sysop_name;
    board.editor_name_1 = c.editor_name_1;
    DoorVisit visit(c.caller, board);
    visit.enter_main_menu();
    std::string seen;
    // Either answer ends the wait and the one seen is compared afterwards. Wrong access thus shows
    // up as a plain mismatch, not as a wait for a text that never comes.
    visit.caller_types("4").wait_until("an answer to the key", [&] {
        for (const char* answer : {" Sorry, insufficient security!     ", "Add/Edit Command? > "}) {
            if (visit.caller_screen().contains(answer)) {
                seen = answer;
            }
        }
        return !seen.empty();
    });
    visit.wait_for(seconds(3)).drop_carrier();
    visit.run_door();
    EXPECT_EQ(seen, c.outcome) << c.what;
}

// ALL is the exception to the rule for empty names: it admits the nameless caller too. The last
// row shows that a name that is set still works.
const NamelessCase nameless_cases[] = {
    {"nameless caller, editor names unset",
     "",
     "JOHN DOE",
     "",
     " Sorry, insufficient security!     "},
    {"nameless caller, no sysop name either", "", "", "", " Sorry, insufficient security!     "},
    {"named caller, no sysop name", "MARY ROE", "", "", " Sorry, insufficient security!     "},
    {"nameless caller when ALL may edit", "", "", "ALL", "Add/Edit Command? > "},
    {"the sysop by name", "JOHN DOE", "JOHN DOE", "", "Add/Edit Command? > "},
};

INSTANTIATE_TEST_SUITE_P(Callers, NamelessAccess, ::testing::ValuesIn(nameless_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// One exchange with the door: what the caller types and the text that shows the door is ready for
// more.
struct Step {
    const char* keys;
    const char* wait;  // on the caller's screen before the next keys
};

// The way to a question and how the visit is cut off there. The password comes last with a
// default, so rows that need none can leave it out.
struct QuestionCase {
    const char* what;
    std::vector<Step> steps;  // from the main menu's prompt to the question
    bool sysop_ends_it;       // F8 rather than a lost carrier
    const char* password = "";
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.what; }

class CutOffAtAQuestion : public ::testing::TestWithParam<QuestionCase> {};

// Ending a visit at an open question must not count as an answer: nothing is saved, deleted or
// written. The exit code is 0 here, unlike the 1 at the main menu's prompt.
TEST_P(CutOffAtAQuestion, LeavesTheListAndTheBulletinsAsTheyWere) {
    const QuestionCase& c = GetParam();
    BoardSetup board;
    board.edit_password = c.password;
    DoorVisit visit("JOHN DOE", board);
    const std::vector<PestEntry> list = numbered_entries(2);
    visit.write_list(list);
    visit.enter_main_menu();
    for (const Step& step : c.steps) {
        visit.caller_types(step.keys).wait_for_caller_text(step.wait);
    }
    if (c.sysop_ends_it) {
        visit.sysop_presses(key::f8);
    } else {
        visit.drop_carrier();
    }
    EXPECT_EQ(visit.run_door(), 0) << c.what;
    const char* exit_text = c.sysop_ends_it ? "Sysop return request msg" : "CARRIER DROPPED! msg";
    EXPECT_EQ(count_of(visit.local_text(), exit_text), 1) << c.what << "\n" << visit.describe();
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLT")) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLTg")) << c.what;
    // The closing screen would mean that the cut-off was taken as Yes to the quit question.
    EXPECT_FALSE(visit.local_contains("Thank You for using")) << c.what;
    // Likewise, a lost carrier at the password question must not be treated as a wrong password.
    EXPECT_FALSE(visit.local_contains("SORRY, WRONG PASSWORD !!")) << c.what;
}

const Step into_add_edit{"4", "Add/Edit Command? > "};
const Step into_add{"1", "Comment4"};
const Step into_edit{"2", "Enter Record to Edit (Q to Quit): >  "};

// Enter alone skips a field or accepts a question's default. The duplicate row sends one Enter
// more than the save row: it answers Save Record with Yes, and since FIRST1 LAST1 is already in
// the list the duplicate question follows.
const QuestionCase question_cases[] = {
    {"quit question, carrier lost", {{"Q", "Quit to BBS? (Y/n) > "}}, false},
    {"quit question, the sysop's F8", {{"Q", "Quit to BBS? (Y/n) > "}}, true},
    {"password question", {{"4", "Enter Password: "}}, false, "HIVE"},
    {"save question of a new record",
     {into_add_edit, into_add, {"NEW\rPEST\r\r\r\r\r\r\r\r\r\r", "Save Record? (Y/n) >  "}},
     false},
    {"duplicate question of a new record",
     {into_add_edit, into_add, {"FIRST1\rLAST1\r\r\r\r\r\r\r\r\r\r\r", "Add Record? (y/N) > "}},
     false},
    {"save question of a changed record",
     {into_add_edit,
      into_edit,
      {"1\r", "Enter Line to Edit (Q to Quit) >  "},
      {"F", ""},
      {"CHANGED\r", "CHANGED"},
      {"Q", "Save Record? (Y/n) >  "}},
     false},
    {"number to delete", {into_add_edit, {"3", "Enter Record # To Delete > "}}, false},
};

INSTANTIATE_TEST_SUITE_P(Questions, CutOffAtAQuestion, ::testing::ValuesIn(question_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// The steps to the place where the caller's time runs out, and the exit code of that place.
struct TimeUpCase {
    const char* what;
    std::vector<Step> steps;  // from the main menu's prompt
    int exit_code;
};

void PrintTo(const TimeUpCase& c, std::ostream* out) { *out << c.what; }

class TimeUp : public ::testing::TestWithParam<TimeUpCase> {};

// Nobody ends these visits: after the last step the caller does nothing and the door's clock has
// to stop the run.
TEST_P(TimeUp, EndsTheRunWithTheTimeTextAndTheLoopsExitCode) {
    const TimeUpCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    // Replaces the drop file before the run; the last argument leaves the caller a single minute.
    visit.write_file("BBS\\DOOR.SYS", door_sys_bytes("JOHN DOE", 1, 1));
    const std::vector<PestEntry> list = numbered_entries(1);
    visit.write_list(list);
    visit.enter_main_menu();
    for (const Step& step : c.steps) {
        visit.caller_types(step.keys).wait_for_caller_text(step.wait);
    }
    // One minute left: the clock ends the visit before the idle limit does.
    EXPECT_EQ(visit.run_door(), c.exit_code) << c.what;
    EXPECT_EQ(count_of(visit.local_text(), "System time expired msg"), 1) << c.what << "\n"
                                                                          << visit.describe();
    // A record typed only in part must be dropped, not stored.
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLT")) << c.what;
}

// With no steps the time runs out at the main menu, which ends with 1; inside the entry form the
// same event ends with 0.
const TimeUpCase time_up_cases[] = {
    {"at the main menu's prompt", {}, 1},
    {"while a new record is typed",
     {{"4", "Add/Edit Command? > "}, {"1", "Comment4"}, {"NEW\r", "NEW"}},
     0},
};

INSTANTIATE_TEST_SUITE_P(Places, TimeUp, ::testing::ValuesIn(time_up_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace pest_test
