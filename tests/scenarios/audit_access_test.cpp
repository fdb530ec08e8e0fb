// Who reaches the Add/Edit menu when names are missing: an unset name in the configuration lets nobody in.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// Sends callers with various names to the Add/Edit menu and checks whether they meet the refusal
// or the menu's prompt. Keys and waits are laid down before run_door; the wait's predicate notes
// which answer appeared, and the check compares it once the door has ended.
struct NamelessCase {
    const char* what;
    const char* caller;
    const char* sysop_name;
    const char* editor_name_1;
    const char* outcome;  // on the caller's screen
};

// GoogleTest finds this by argument type and prints the label in a failure instead of raw bytes.
void PrintTo(const NamelessCase& c, std::ostream* out) { *out << c.what; }

class NamelessAccess : public ::testing::TestWithParam<NamelessCase> {};

TEST_P(NamelessAccess, EmptyConfiguredNamesMatchNobody) {
    const NamelessCase& c = GetParam();
    BoardSetup board;
    board.sysop_name = c.sysop_name;
    board.editor_name_1 = c.editor_name_1;
    DoorVisit visit(c.caller, board);
    visit.enter_main_menu();
    std::string seen;
    visit.caller_types("4").wait_until("an answer to the key", [&] {
        // Either answer ends the wait, so a wrong one fails at the comparison and shows there
        // which text came.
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

// An empty caller equals an empty sysop name as plain text, yet must be refused; "ALL" admits even
// that caller.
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

}  // namespace
}  // namespace pest_test
