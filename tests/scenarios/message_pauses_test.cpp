// How long each message of the door stands before anything else reaches the caller.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

struct Step {
    const char* keys;
    const char* wait;  // on the caller's screen before the next keys
};

// One message, the way to it and its pause. The fields from caller on have defaults, but rows are
// filled by position, so a row that sets no_bulletins must also spell out the three before it.
struct PauseCase {
    const char* what;
    std::vector<Step> steps;  // from the main menu's prompt
    const char* keys;         // bring up the message
    const char* message;      // its last bytes
    int pause_ms;
    const char* caller = "JOHN DOE";
    const char* password = "";
    bool empty_list = false;
    bool no_bulletins = false;  // neither bulletin can be written
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.what; }

class MessagePause : public ::testing::TestWithParam<PauseCase> {};

// Notes the clock when the message's last byte has arrived and again when any further byte
// follows. The difference is the pause the caller sees.
TEST_P(MessagePause, StandsForItsTimeThenTheDoorGoesOn) {
    const PauseCase& c = GetParam();
    BoardSetup board;
    // An editor, not the sysop: he changes only his own records.
    board.sysop_name = "THE SYSOP";
    board.editor_name_1 = "JOHN DOE";
    board.edit_password = c.password;
    if (c.no_bulletins) {
        board.bulletin_path = "";  // no name; the ANSI one is "g", made a folder below
    }
    DoorVisit visit(c.caller, board);
    if (c.no_bulletins) {
        block_file(visit, "g");
    }
    // Record 2 belongs to MARY ROE, so JOHN DOE gets the refusals for other callers' records when
    // he picks it. Record 1 is the one he may change.
    PestEntry others = numbered_entries(1, "MARY ROE")[0];
    others.first_name = "OTHER";
    if (!c.empty_list) {
        visit.write_list({numbered_entries(1)[0], others});
    }
    visit.enter_main_menu();
    for (const Step& step : c.steps) {
        visit.caller_types(step.keys).wait_for_caller_text(step.wait);
    }
    size_t mark = 0;
    size_t message_end = std::string::npos;
    pc::Nanos shown_at = 0;
    pc::Nanos next_at = 0;
    const std::string message = c.message;
    // The mark is taken before the keys are typed, so that the search skips an earlier showing of
    // the same text, such as one still left from the menu.
    visit.then([&] { mark = visit.line().received().size(); }).caller_types(c.keys);
    visit.wait_until("the message", [&] {
        size_t at = visit.line().received().find(message, mark);
        if (at == std::string::npos) {
            return false;
        }
        message_end = at + message.size();
        shown_at = visit.clock().now();
        return true;
    });
    visit.wait_until("the bytes after it", [&] {
        // One byte past the message is enough, even if it is only an escape sequence that clears
        // the line.
        if (visit.line().received().size() <= message_end) {
            return false;
        }
        next_at = visit.clock().now();
        return true;
    });
    // Q followed by Enter takes the quit question's default Yes.
    if (std::string(c.keys) != "Q\r") {  // quitting ends the run by itself
        visit.wait_for(seconds(1)).drop_carrier();
    }
    visit.run_door();
    const pc::Nanos pause = pc::Nanos(c.pause_ms) * pc::nanos_per_ms;
    const pc::Nanos slack = 120 * pc::nanos_per_ms;  // a clock tick and the line
    // A pause of 1500 ms may measure 1380 to 1620. If the message never came, both times stay 0
    // and this lower bound fails, as the shortest pause is 1000.
    EXPECT_GE(next_at - shown_at, pause - slack) << c.what;
    EXPECT_LE(next_at - shown_at, pause + slack) << c.what;
}

const Step into_add_edit{"4", "Add/Edit Command? > "};
const Step into_edit{"2", "Enter Record to Edit (Q to Quit): >  "};

// Each message must reach to the last byte sent before the pause. That is why the security row
// includes the colour reset: without it the reset itself would count as the next output and the
// pause would measure almost nothing. The ANSI failure includes the line before, because the plain
// failure ends in the same words and comes first. In the delete rows the 3 is the command and the
// digit after it the record number.
const PauseCase pause_cases[] = {
    {"sorting by name", {}, "5", " Sorting By Name .....   ", 1000},
    {"sorting by data phone", {}, "6", " Sorting By Data Phone No. .....", 1000},
    {"sorting by date", {}, "7a", " Sorting By Date......       ", 1000},
    {"no command", {}, "x", " Enter only from above list !! ", 1200},
    {"insufficient security",
     {},
     "4",
     " Sorry, insufficient security!     \x1b[0m",
     2000,
     "MARY ROE"},
    {"wrong password", {}, "4NO\r", "SORRY, WRONG PASSWORD !!", 1500, "JOHN DOE", "HIVE"},
    {"empty list", {}, "1", "Empty List.\n", 1200, "JOHN DOE", "", true},
    {"over-long entry",
     {into_add_edit, {"1", "Comment4"}},
     "ABCDEFGHIJKL\r",
     "DO NOT EXCEED RED BRACKETS !!! ",
     3500},
    {"edit: no such record",
     {into_add_edit, into_edit},
     "9\r",
     "  Record doesn't exist...   ",
     1500},
    {"edit: another caller's record",
     {into_add_edit, into_edit},
     "2\r",
     "Edit only YOUR records !! ",
     2000},
    {"edit: no such line",
     {into_add_edit, into_edit, {"1\r", "Enter Line to Edit"}},
     "x",
     " Enter only above selections ",
     1500},
    {"delete: no such record", {into_add_edit}, "39\r", "  Record doesn't exist...       ", 1500},
    {"delete: another caller's record",
     {into_add_edit},
     "32\r",
     "Delete only YOUR records !! ",
     2000},
    {"delete: deleting", {into_add_edit}, "31\r", " Deleting record ........>", 1500},
    {"closing screen", {}, "Q\r", "The Hive\r\n", 1500},
    {"plain bulletin failure",
     {},
     "Q\r",
     "Notify Sysop of failure",
     3000,
     "JOHN DOE",
     "",
     false,
     true},
    {"ANSI bulletin failure",
     {},
     "Q\r",
     "GRAPHIC bulletin \n\r                       Notify Sysop of failure",
     4000,
     "JOHN DOE",
     "",
     false,
     true},
};

INSTANTIATE_TEST_SUITE_P(Messages, MessagePause, ::testing::ValuesIn(pause_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace pest_test
