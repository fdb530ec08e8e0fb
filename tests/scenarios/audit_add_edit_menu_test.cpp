// The Add/Edit menu's keys: digit or letter in either case opens each screen; any other key only redraws.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// Presses one key in the Add/Edit menu and checks which screen follows and how often the menu was
// drawn. The list holds one entry, and the carrier is dropped after the check so that the door's
// run comes to an end.
struct MenuKeyCase {
    const char* keys;
    const char* shows;  // on the caller's screen after the key
};

void PrintTo(const MenuKeyCase& c, std::ostream* out) { *out << '"' << c.keys << '"'; }

class AddEditMenuKey : public ::testing::TestWithParam<MenuKeyCase> {};

TEST_P(AddEditMenuKey, OpensItsScreen) {
    const MenuKeyCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    visit.write_list(numbered_entries(1));
    visit.enter_main_menu().enter_add_edit_menu();
    bool shown = false;
    visit.caller_types(c.keys).wait_until("the screen of the key", [&] {
        shown = visit.caller_screen().contains(c.shows);
        return shown;
    });
    // For key 9 the awaited text is the menu's own prompt, so this extra second gives the redraw
    // time to arrive before the line drops.
    visit.wait_for(seconds(1)).drop_carrier();
    visit.run_door();
    EXPECT_TRUE(shown) << c.keys;
    // The heading is sent once on entry. A key that opens a screen leaves the count at 1; key 9
    // draws the menu again and makes it 2.
    EXPECT_EQ(count_of(visit.line().received(), "Add/Edit Pest Users"),
              std::string(c.keys) == "9" ? 2 : 1)
        << c.keys;
}

const MenuKeyCase menu_key_cases[] = {
    {"1", "Add A New Pest User"},
    {"A", "Add A New Pest User"},
    {"e", "Edit A New Pest User"},
    {"E", "Edit A New Pest User"},
    {"3", "Enter Record # To Delete > "},
    {"D", "Enter Record # To Delete > "},
    {"4", "> to continue..."},
    {"l", "> to continue..."},
    {"9", "Add/Edit Command? > "},
};

INSTANTIATE_TEST_SUITE_P(Keys, AddEditMenuKey, ::testing::ValuesIn(menu_key_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace pest_test
