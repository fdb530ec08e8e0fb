// A run cut off while a question waits: nobody answered, so nothing is saved and no bulletin written.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// Brings the door to a waiting question or prompt and ends the visit there, by lost carrier, by
// the sysop's F8 or by the clock. A case is a list of steps, each typing keys and then waiting for
// a text, so the next keys are not sent before the door has got there. After run_door the tests
// compare the exit code, the exit message, the list file and the bulletins with what an untouched
// run leaves.
struct Step {
    const char* keys;
    const char* wait;  // on the caller's screen before the next keys
};

struct QuestionCase {
    const char* what;
    std::vector<Step> steps;  // from the main menu's prompt to the question
    bool sysop_ends_it;       // F8 rather than a lost carrier
    // Cases that leave this out run with no password asked, so key 4 leads straight to the
    // Add/Edit prompt.
    const char* password = "";
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.what; }

class CutOffAtAQuestion : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(CutOffAtAQuestion, LeavesTheListAndTheBulletinsAsTheyWere) {
    const QuestionCase& c = GetParam();
    BoardSetup board;
    board.edit_password = c.password;
    DoorVisit visit("JOHN DOE", board);
    // The list is kept to compare the file with later. Two entries also give the duplicate case a
    // FIRST1 LAST1 to collide with.
    const std::vector<PestEntry> list = numbered_entries(2);
    visit.write_list(list);
    visit.enter_main_menu();
    for (const Step& step : c.steps) {
        visit.caller_types(step.keys).wait_for_caller_text(step.wait);
    }
    // Nothing is typed after the last step, so the question is still open when the visit ends.
    if (c.sysop_ends_it) {
        visit.sysop_presses(key::f8);
    } else {
        visit.drop_carrier();
    }
    EXPECT_EQ(visit.run_door(), 0) << c.what;
    const char* exit_text = c.sysop_ends_it ? "Sysop return request msg" : "CARRIER DROPPED! msg";
    // Exactly one message: a second would mean that the exit path ran twice.
    EXPECT_EQ(count_of(visit.local_text(), exit_text), 1) << c.what << "\n" << visit.describe();
    // Compares the whole file, so a reordered or rewritten record fails as well as an added one.
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLT")) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLTg")) << c.what;
    EXPECT_FALSE(visit.local_contains("Thank You for using")) << c.what;
    // Losing the line at the password question must not count as a wrong answer.
    EXPECT_FALSE(visit.local_contains("SORRY, WRONG PASSWORD !!")) << c.what;
}

const Step into_add_edit{"4", "Add/Edit Command? > "};
const Step into_add{"1", "Comment4"};
const Step into_edit{"2", "Enter Record to Edit (Q to Quit): >  "};

// A new record has eleven inputs, seven fields and four comments. NEW, PEST and nine empty lines
// fill them and stop at the save question; the duplicate case sends one more Enter, which accepts
// the save and brings up the next question.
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

struct TimeUpCase {
    const char* what;
    std::vector<Step> steps;  // from the main menu's prompt
    int exit_code;
};

void PrintTo(const TimeUpCase& c, std::ostream* out) { *out << c.what; }

class TimeUp : public ::testing::TestWithParam<TimeUpCase> {};

TEST_P(TimeUp, EndsTheRunWithTheTimeTextAndTheLoopsExitCode) {
    const TimeUpCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    // Gives the caller one minute in the drop file, so that waiting at the last prompt uses up the
    // time.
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
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)) << c.what;
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLT")) << c.what;
}

// The exit code depends on where the time runs out: 1 at the main menu's prompt, 0 while a record
// is being typed.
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
