// A sort reaches pest.dat only with the next save of a change, in the order the caller saw.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// Sorts the list at the main menu, changes it in the Add/Edit menu and checks the order of the
// last names in the file. The file is looked at twice: during the visit, after the sort, when it
// must still be unchanged, and after run_door, when it must hold the sorted list with the change.
// Entries differ by last name alone, so that name identifies a record.
PestEntry named(const char* last) {
    PestEntry e;
    e.first_name = "ANY";
    e.last_name = last;
    return e;
}

struct SortThenChangeCase {
    const char* what;
    const char* sort_keys;                // at the main menu
    const char* change;                   // typed in the Add/Edit menu, up to its prompt again
    std::vector<const char*> file_after;  // last names in pest.dat, in order
};

void PrintTo(const SortThenChangeCase& c, std::ostream* out) { *out << c.what; }

class SortThenChange : public ::testing::TestWithParam<SortThenChangeCase> {};

TEST_P(SortThenChange, WritesTheSortedListWithTheChange) {
    const SortThenChangeCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    const std::vector<PestEntry> list = {named("CARTER"), named("ADAMS"), named("BAKER")};
    visit.write_list(list);
    visit.enter_main_menu();
    visit.caller_types(c.sort_keys).wait_for(seconds(2));
    // Runs as a step of the visit; a plain check here would not fall between the sort and the
    // change.
    visit.then([&] { EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)) << c.what; });
    visit.enter_add_edit_menu();
    visit.caller_types(c.change).wait_until("the Add/Edit menu again", [&] {
        const std::string& sent = visit.line().received();
        // Entering the menu already sent the prompt once, so only a second one shows that the
        // change is done.
        size_t first = sent.find("Add/Edit Command? > ");
        return first != std::string::npos &&
               sent.find("Add/Edit Command? > ", first + 1) != std::string::npos;
    });
    visit.drop_carrier();
    visit.run_door();
    const std::string file = visit.read_file("PEST.DAT");
    std::string names;
    // Records are 426 bytes long, so record 1 starts at byte 426 and its last name at 438. A
    // leftover tail would count as one more record and fail the comparison.
    for (size_t i = 0; i * 426 < file.size(); ++i) {
        names += field_at(file, int(i), 12, 12) + " ";
    }
    std::string want;
    for (const char* name : c.file_after) {
        want += std::string(name) + " ";
    }
    EXPECT_EQ(names, want) << c.what;
}

// In "32\r" the 3 chooses deletion and 2 is the record number. In sorted order that is BAKER; in
// the file's old order it would have been ADAMS.
const SortThenChangeCase sort_then_change_cases[] = {
    {"by name, then an addition",
     "5",
     "1NEW\rZED\r\r\r\r\r\r\r\r\r\r\r",
     {"ADAMS", "BAKER", "CARTER", "ZED"}},
    {"by name, then a deletion", "5", "32\r", {"ADAMS", "CARTER"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SortThenChange, ::testing::ValuesIn(sort_then_change_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace pest_test
