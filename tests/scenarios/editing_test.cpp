// The Add/Edit menu's keys, and adding, editing, deleting and saving sorted records, as pest.dat's bytes show them.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// Offsets and widths of the fields in a 426-byte record.
constexpr int first_name = 0, last_name = 12, alias = 24, data_phone = 48, home_phone = 64;
// Each offset is the previous one plus that field's width: 12 + 12 = 24 for alias, 24 + 24 = 48
// for data_phone. The four comments take 71 bytes each, so comment_4 starts at 133 + 3 * 71 = 346.
// A width includes the closing NUL, so a 12-byte name holds 11 characters.
constexpr int dl_number = 80, entered_by = 98, bbs_id = 124, comment_1 = 133, comment_4 = 346;
// The last field: 346 + 71 = 417, and its 9 bytes (eight for the date, one for the NUL) end the
// record at 426.
constexpr int entry_date = 417;

// Types the eleven entries of the Add form, each after its prompt position is reached.
void type_add_form(DoorVisit& visit, const std::vector<std::string>& entries) {
    // The order is first name, last name, alias, data phone, home phone, dl_number, bbs_id and the
    // four comments. The list may be shorter when a test has typed the first entries itself, or
    // one longer when the last Enter is to answer the save question.
    for (const std::string& entry : entries) {
        visit.caller_types(entry + "\r");
    }
}

// The steps are laid down before run_door() and carried out while the door runs. Locals captured
// by reference in a step must therefore live until run_door() has returned, and they may be
// checked only after it.
TEST(AddScenario, OverLongEntryWarnsOnceAndTheSecondEntryIsCut) {
    DoorVisit visit("JOHN DOE");
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    visit.caller_types("bartholomewx\r");  // 12 characters: one too many
    std::string warning_row;
    // The row is copied as soon as the warning shows, because later output can change the screen
    // before the run is over.
    visit.wait_for_caller_text("DO NOT EXCEED RED BRACKETS !!! ").then([&] {
        warning_row = visit.caller_screen().row_text(10);
    });
    // 14 characters this time. The door takes the line without asking again and keeps the first 11
    // in capitals, BARTHOLOMEW.
    visit.caller_types("bartholomew123\r");
    // Ten entries, since the first name is already in. The third is the data phone and the seventh
    // the first comment line.
    type_add_form(visit, {"smith", "", "555-1234", "", "", "", "FLOODS THE BOARD", "", "", ""});
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("\r");
    visit.wait_for_caller_text("Add/Edit Command? > ");
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);

    EXPECT_EQ(warning_row.substr(37, 31), "DO NOT EXCEED RED BRACKETS !!! ");
    EXPECT_GE(visit.caller_screen().bell_count(), 1u);
    std::string file = visit.read_file("PEST.DAT");
    // An assertion that stops the test, since the field reads below need one whole record. No list
    // was written beforehand, so the door itself created the file.
    ASSERT_EQ(file.size(), 426u);
    EXPECT_EQ(field_at(file, 0, first_name, 12), "BARTHOLOMEW");
    EXPECT_EQ(field_at(file, 0, last_name, 12), "SMITH");
    // A field left empty in the Add form is stored as N/A, but an empty comment line stays empty,
    // as comment_4 shows below.
    EXPECT_EQ(field_at(file, 0, alias, 24), "N/A");
    EXPECT_EQ(field_at(file, 0, data_phone, 16), "555-1234");
    EXPECT_EQ(field_at(file, 0, home_phone, 16), "N/A");
    EXPECT_EQ(field_at(file, 0, dl_number, 18), "N/A");
    EXPECT_EQ(field_at(file, 0, bbs_id, 9), "N/A");
    EXPECT_EQ(field_at(file, 0, comment_1, 71), "FLOODS THE BOARD");
    EXPECT_EQ(field_at(file, 0, comment_4, 71), "");
    // The form does not ask for the owner or the date. The door fills in the caller's name and the
    // current day, which differs from PestEntry's default date.
    EXPECT_EQ(field_at(file, 0, entered_by, 26), "JOHN DOE");
    EXPECT_EQ(field_at(file, 0, entry_date, 9), "03/15/94");
}

struct SaveCase {
    const char* what;
    // The list must stop at the first answer that means no. Anything typed beyond it would reach
    // the Add/Edit menu as keys.
    std::vector<std::string> answers;  // the save question, then each duplicate question
    size_t records_after;
    int duplicate_questions;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's description
// when a test fails, instead of the struct's raw bytes. It has to stay in the namespace of its
// type.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.what; }

class AddSaveScenario : public ::testing::TestWithParam<SaveCase> {};

// The list holds SMITH, JOHN twice and JONES, ANN; the caller adds JOHN SMITH.
TEST_P(AddSaveScenario, SavesOnlyWhenEveryQuestionIsAnsweredYes) {
    const SaveCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list(3);
    // Two records share the name to be added, so a complete save has to pass two duplicate
    // questions. JONES, ANN between them must not raise a question.
    list[0].first_name = "JOHN", list[0].last_name = "SMITH";
    list[1].first_name = "ANN", list[1].last_name = "JONES";
    list[2].first_name = "JOHN", list[2].last_name = "SMITH";
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    // Typed in small letters. The names still count as duplicates of JOHN SMITH, as the door turns
    // the entries into capitals.
    type_add_form(visit, {"john", "smith", "", "", "", "", "", "", "", "", ""});
    for (const std::string& answer : c.answers) {
        visit.caller_types(answer + "\r");
    }
    // received() holds all that was sent since the start, so the prompt is counted rather than
    // looked for: the first one came on entering the menu, the second means that the add is
    // finished, saved or not.
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);

    std::string file = visit.read_file("PEST.DAT");
    EXPECT_EQ(file.size(), 426 * c.records_after) << c.what;
    EXPECT_EQ(count_of(visit.line().received(),
                       "Name Duplicates an Existing Record... Add Record? (y/N) > "),
              c.duplicate_questions)
        << c.what;
    // An added record goes to the end, at index 3. A refused one must leave the file the same byte
    // for byte.
    if (c.records_after == 4) {
        EXPECT_EQ(field_at(file, 3, first_name, 12), "JOHN") << c.what;
    } else {
        EXPECT_EQ(file, records_bytes(list)) << c.what;
    }
}

// The two questions have opposite defaults. Enter saves at the (Y/n) question but refuses at the
// (y/N) one, so {"Y", ""} ends after one duplicate question with 3 records. At the duplicate
// question a text such as "OK" counts as yes, while "n" is no in either case of letter.
const SaveCase save_cases[] = {
    {"Enter saves, each duplicate asked", {"", "Y", "Y"}, 4, 2},
    {"yes, then anything but N", {"yes", "OK", "sure"}, 4, 2},
    {"no at the save question", {"N"}, 3, 0},
    {"a blank before Y is no", {" Y"}, 3, 0},
    {"Enter at the first duplicate question is no", {"Y", ""}, 3, 1},
    {"N at the second duplicate question", {"Y", "Y", "n"}, 3, 2},
};

// Test names may hold only letters, digits and underscores and must differ, so the case's index is
// used and not its description, which contains blanks and commas.
INSTANTIATE_TEST_SUITE_P(Answers, AddSaveScenario, ::testing::ValuesIn(save_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(AddScenario, RunCutOffWhileTheFormIsFilledSavesNothing) {
    DoorVisit visit("JOHN DOE");
    visit.write_list(numbered_entries(1));
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    // The second's wait lets the door take in the first name, so the carrier goes while the form
    // is partly filled. The half-made record must not reach pest.dat, and the bulletin is not
    // written on this way out either.
    visit.caller_types("JOHN\r").wait_for(seconds(1)).drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(numbered_entries(1)));
    EXPECT_FALSE(visit.file_exists("BLT\\PESTBLT"));
}

TEST(AddScenario, TheHundredthRecordFillsTheList) {
    DoorVisit visit("JOHN DOE");
    // One below the limit of 100, so that the first addition still fits and the second is refused.
    visit.write_list(numbered_entries(99));
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    // Twelve entries: eleven for the form and a last Enter that answers yes at the save question.
    type_add_form(visit, {"LAST", "ONE", "", "", "", "", "", "", "", "", "", ""});
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    // "a" does the same as "1". With the list full the door shows the message in place of the
    // form, which is why the form's title is counted once at the end.
    visit.caller_types("a").wait_for_caller_text(" You've reached 100 Pests.  ");
    visit.wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 3;
    });
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(visit.read_file("PEST.DAT").size(), 426u * 100);
    EXPECT_EQ(count_of(visit.line().received(), "Add A New Pest User"), 1);
}

TEST(AddScenario, ASortReachesTheFileWithTheNextAdditionLast) {
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(2);
    list[0].last_name = "ZED";
    list[1].last_name = "ABLE";
    visit.write_list(list);
    visit.enter_main_menu();
    // The sort is given a fixed time, as the test has no text to wait for. The check that follows
    // shows that sorting changes the list in memory alone and leaves pest.dat in its old order.
    visit.caller_types("5").wait_for(seconds(2));
    visit.then([&] { EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)); });
    visit.enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    type_add_form(visit, {"NEW", "MIDDLE", "", "", "", "", "", "", "", "", "", ""});
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    // The carrier is dropped without quitting, so the contents checked below come from the save
    // made by the addition and not from an orderly exit.
    visit.drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    std::string file = visit.read_file("PEST.DAT");
    // The sorted order, ABLE before ZED, is written along with the new record. MIDDLE is appended
    // after ZED and not sorted in between them.
    EXPECT_EQ(file.substr(0, 426 * 2), records_bytes({list[1], list[0]}));
    EXPECT_EQ(field_at(file, 2, last_name, 12), "MIDDLE");
}

// Who may change whose record: `caller` is the name in DOOR.SYS, `owner` the entered_by text of
// the records, and `allowed` tells whether the door should open the record for editing.
struct OwnerCase {
    const char* caller;
    const char* owner;
    bool allowed;
};

void PrintTo(const OwnerCase& c, std::ostream* out) {
    *out << '"' << c.caller << "\" on a record of \"" << c.owner << '"';
}

class EditOwnerScenario : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(EditOwnerScenario, ChangesOnlyRecordsTheCallerMayChange) {
    const OwnerCase& c = GetParam();
    BoardSetup board;
    // Callers other than the sysop take part here too, and each case has to get as far as the
    // record number prompt. What then decides is the ownership of the record, not the entry to the
    // menu.
    board.editor_name_1 = "ALL";
    DoorVisit visit(c.caller, board);
    std::vector<PestEntry> list = numbered_entries(2, c.owner);
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("2").wait_for_caller_text("Enter Record to Edit (Q to Quit): >  ");
    visit.caller_types("2\r");
    if (c.allowed) {
        visit.wait_for_caller_text("Enter Line to Edit (Q to Quit) >  ");
        // A line is chosen by a single key without Enter, "l" being the last name. Its new text
        // ends with Enter, and Q then leads to the save question.
        visit.caller_types("l").caller_types("newname\r").caller_types("Q");
        visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("Y\r");
    } else {
        visit.wait_for_caller_text("Edit only YOUR records !! ");
    }
    // Both branches end at the number prompt, its second showing, so the steps from here on are
    // the same for an allowed and a refused edit.
    visit.wait_until("the number prompt again", [&] {
        return count_of(visit.line().received(), "Enter Record to Edit (Q to Quit): >  ") == 2;
    });
    visit.caller_types("q\r").wait_for_caller_text("Add/Edit Command? > ");
    visit.caller_types("Q").wait_for_caller_text("Pest List Command? > ");
    visit.quit();
    EXPECT_EQ(visit.run_door(), 0);

    std::string file = visit.read_file("PEST.DAT");
    // Only the last name is altered in the expected list. As whole records are compared, this also
    // checks that an edit keeps the original owner and date, even when the sysop makes it.
    if (c.allowed) {
        list[1].last_name = "NEWNAME";
    }
    EXPECT_EQ(file, records_bytes(list)) << c.caller << " / " << c.owner;
}

// "SYSOP " with its trailing blank may change records of others, while "SYSOP" without it is an
// ordinary name that matches only its own. Names are compared regardless of case and in full, so
// ROE does not match ROES. The 27-character caller does not match the 25 characters that fit into
// entered_by's 26 bytes, so such a caller cannot edit a record that holds the cut name.
const OwnerCase owner_cases[] = {
    {"SYSOP ", "JOHN DOE", true},
    {"SYSOP", "JOHN DOE", false},
    {"SYSOP", "SYSOP", true},
    {"MARY ROE", "MARY ROE", true},
    {"MARY ROE", "MARY ROES", false},
    {"Mary Roe", "MARY ROE", true},
    {"MARY ROE", "Mary Roe", true},
    {"JOHN DOE", "MARY ROE", true},  // the configuration's sysop_name
    {"John Doe", "MARY ROE", true},
    {"ABCDEFGHIJKL MNOPQRSTUVWXYZ", "ABCDEFGHIJKL MNOPQRSTUVWX", false},
    {"MARY\tROE", "MARY\tROE", true},
};

INSTANTIATE_TEST_SUITE_P(Owners, EditOwnerScenario, ::testing::ValuesIn(owner_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(EditScenario, NumberPromptRefusesWhatIsNoRecordAndEmptyEntryEmptiesAField) {
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(3);
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("2");
    // With three records, 4 is the first number too high. Q quits only when it stands alone on the
    // line: a blank before it or letters after it make it a record number that doesn't exist.
    for (const char* line : {"0", "-2", "4", "99999", " Q", "QUIT"}) {
        visit.caller_types(std::string(line) + "\r");
    }
    visit.wait_until("six refusals", [&] {
        return count_of(visit.line().received(), "  Record doesn't exist...   ") == 6;
    });
    // The digits at the start of the line count and the rest is ignored, so "3x" opens record 3.
    visit.caller_types("3x\r").wait_for_caller_text("Enter Line to Edit (Q to Quit) >  ");
    visit.caller_types("x").wait_for_caller_text(" Enter only above selections ");
    // D picks the data phone and the bare Enter empties it. Editing stores an empty text here,
    // where the Add form would put N/A.
    visit.caller_types("D").caller_types("\r").caller_types("Q");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("\r");
    // Eight prompts: the first one, one after each of the six refusals, and one after the edit of
    // record 3.
    visit.wait_until("the number prompt again", [&] {
        return count_of(visit.line().received(), "Enter Record to Edit (Q to Quit): >  ") == 8;
    });
    visit.caller_types("Q\r").wait_for_caller_text("Add/Edit Command? > ");
    visit.drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    std::string file = visit.read_file("PEST.DAT");
    ASSERT_EQ(file.size(), 426u * 3);
    EXPECT_EQ(field_at(file, 2, data_phone, 16), "");
    EXPECT_EQ(file.substr(0, 426 * 2), records_bytes({list[0], list[1]}));
    EXPECT_EQ(field_at(file, 2, first_name, 12), "FIRST3");
}

TEST(EditScenario, UnsavedChangeShowsInTheViewsButNotInTheFile) {
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(1);
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("2").wait_for_caller_text("Enter Record to Edit (Q to Quit): >  ");
    visit.caller_types("1\r").wait_for_caller_text("Enter Line to Edit (Q to Quit) >  ");
    // The change goes into the list in memory as it is typed. N at the save question only keeps it
    // from being written and does not take it back.
    visit.caller_types("f").caller_types("changed\r").caller_types("q");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("N\r");
    visit.wait_until("the number prompt again", [&] {
        return count_of(visit.line().received(), "Enter Record to Edit (Q to Quit): >  ") == 2;
    });
    visit.caller_types("Q\r").wait_for_caller_text("Add/Edit Command? > ");
    std::string row;
    visit.caller_types("4").wait_for_caller_text("> to continue...").then([&] {
        // Read while the list waits for a key, since the next step sends that key. The first entry
        // of the condensed list stands in row 9.
        row = visit.caller_screen().row_text(9);
    });
    visit.caller_types(" ").wait_for(seconds(1)).drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(row.substr(0, 20), "  1   LAST1, CHANGED");
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list));
}

struct DeleteCase {
    const char* line;
    std::vector<int> left;  // numbers of the original records, in order
};

// The typed line is put in quotes so that the empty one can be seen in a failure message.
void PrintTo(const DeleteCase& c, std::ostream* out) { *out << '"' << c.line << '"'; }

class DeleteScenario : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteScenario, RemovesTheRecordAndClosesTheGap) {
    const DeleteCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(3);
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("3").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types(std::string(c.line) + "\r");
    // A number that is no record leads back to the menu like a deletion does, unlike the edit
    // prompt, which asks again. The same wait therefore serves all cases.
    visit.wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    std::vector<PestEntry> left;
    for (int n : c.left) {
        // Record numbers count from 1, the vector from 0.
        left.push_back(list[size_t(n - 1)]);
    }
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(left)) << '"' << c.line << '"';
}

// Deleting 1 moves the two others forward and deleting 3 only shortens the file. An empty line, 0
// and a number past the end remove nothing.
const DeleteCase delete_cases[] = {
    {"1", {2, 3}},
    {"3", {1, 2}},
    {"", {1, 2, 3}},
    {"0", {1, 2, 3}},
    {"70000", {1, 2, 3}},
};

INSTANTIATE_TEST_SUITE_P(Lines, DeleteScenario, ::testing::ValuesIn(delete_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// The parameterized cases run as Lines/DeleteScenario, so this plain test forms a suite of its own
// beside them and doesn't use the fixture class.
TEST(DeleteScenario, AnotherCallersRecordIsRefusedAndTheCallersOwnIsDeleted) {
    BoardSetup board;
    board.editor_name_1 = "ALL";
    DoorVisit visit("MARY ROE", board);
    std::vector<PestEntry> list = numbered_entries(2, "JOHN DOE");
    list[1].entered_by = "MARY ROE";
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("d").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types("1\r").wait_for_caller_text("Delete only YOUR records !! ");
    visit.wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    // Checked during the run, between the refusal and the next deletion. At the end of the run a
    // wrongly removed record could no longer be told apart by step.
    visit.then([&] { EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)); });
    visit.caller_types("3").caller_types("2\r");
    visit.wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 3;
    });
    visit.caller_types("3").caller_types("1\r");  // JOHN DOE's again: refused
    visit.wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 4;
    });
    visit.drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    // Record 1 outlives both attempts. The second comes after record 2 is gone, so the refusal
    // also holds when the list has just been changed.
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes({list[0]}));
}

// The board names its sysop by his own name, in its own case.
TEST(DeleteScenario, TheConfiguredSysopDeletesAnotherCallersRecord) {
    // The configuration has JOHN DOE. The caller's name differs in case only and must still be
    // taken as the sysop's, without ALL among the editor names.
    DoorVisit visit("John Doe");
    std::vector<PestEntry> list = numbered_entries(2, "MARY ROE");
    visit.write_list(list);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("3").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types("1\r").wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(visit.line().received().find("Delete only YOUR records !! "), std::string::npos);
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes({list[1]}));
}

TEST(DeleteScenario, SysopDeletesTheOnlyRecordLeavingAnEmptyFile) {
    DoorVisit visit("SYSOP ");
    visit.write_list(numbered_entries(1, "SOMEBODY"));
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("3").caller_types("1\r");
    visit.wait_until("the menu again", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.drop_carrier();
    EXPECT_EQ(visit.run_door(), 0);
    // Deleting the last record leaves the file in place with a length of zero; it is not removed.
    EXPECT_TRUE(visit.file_exists("PEST.DAT"));
    EXPECT_EQ(visit.read_file("PEST.DAT"), "");
}

}  // namespace
}  // namespace pest_test

namespace pest_test {
namespace {

struct SaveFailureCase {
    const char* what;
    // Typed in one go, including the Enter that answers the save question of an addition.
    const char* keys;    // typed in the Add/Edit menu
    const char* listed;  // names of the condensed list afterwards
};

void PrintTo(const SaveFailureCase& c, std::ostream* out) { *out << c.what; }

class SaveFailureScenario : public ::testing::TestWithParam<SaveFailureCase> {};

// pest.dat cannot be written: the sysop made it read-only.
TEST_P(SaveFailureScenario, ShowsTheErrorAndLeavesListAndFileAsTheyWere) {
    const SaveFailureCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    std::vector<PestEntry> list = numbered_entries(2);
    visit.write_list(list);
    // The permissions are replaced as a whole, leaving read access only. The door can still load
    // the list at its start but fails when it opens the file for writing.
    std::filesystem::permissions(visit.host_path("PEST.DAT"),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types(c.keys);
    visit.wait_for_caller_text(" ERROR: Can't Open File PEST.DAT");
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    std::string names;
    visit.caller_types("4").wait_for_caller_text("> to continue...").then([&] {
        // Columns 6 to 19 of three rows, 14 characters each, make the 42 of `listed`. "LAST1,
        // FIRST1" fills 13 and a blank follows. The third row has to be blank, which shows that a
        // failed addition was taken out of the list again.
        for (int row = 9; row <= 11; ++row) {
            names += visit.caller_screen().row_text(row).substr(6, 14);
        }
    });
    visit.caller_types(" ").wait_for_caller_text("Add/Edit Command? > ");
    visit.drop_carrier();
    visit.run_door();
    EXPECT_EQ(names, c.listed);
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list));
}

// Both cases expect the same two names: the added record is gone from memory and the deleted one
// is back, so that the list agrees with the file that could not be written.
const SaveFailureCase save_failure_cases[] = {
    {"add", "1NEW\rONE\r\r\r\r\r\r\r\r\r\r\r", "LAST1, FIRST1 LAST2, FIRST2               "},
    {"delete", "31\r", "LAST1, FIRST1 LAST2, FIRST2               "},
};

INSTANTIATE_TEST_SUITE_P(Changes, SaveFailureScenario, ::testing::ValuesIn(save_failure_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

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
    // The outcome is kept in `shown`, so that the check after the run can name the key if its
    // screen did not come up.
    visit.caller_types(c.keys).wait_until("the screen of the key", [&] {
        shown = visit.caller_screen().contains(c.shows);
        return shown;
    });
    // For "9" the awaited prompt is already on the screen and the wait above ends at once. This
    // second gives the door time to draw the menu again before the title is counted.
    visit.wait_for(seconds(1)).drop_carrier();
    visit.run_door();
    EXPECT_TRUE(shown) << c.keys;
    // "9" is no key of this menu and makes it appear a second time. The other keys lead to a
    // screen or prompt that is still open when the carrier drops, so the title was sent once.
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

// All records get the same first name, so the last name alone tells them apart in the sort and in
// the file.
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
    // The file still has the order CARTER, ADAMS, BAKER after the sort; it takes the change below
    // to write the new one.
    visit.then([&] { EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(list)) << c.what; });
    visit.enter_add_edit_menu();
    visit.caller_types(c.change).wait_until("the Add/Edit menu again", [&] {
        const std::string& sent = visit.line().received();
        size_t first = sent.find("Add/Edit Command? > ");
        return first != std::string::npos &&
               sent.find("Add/Edit Command? > ", first + 1) != std::string::npos;
    });
    visit.drop_carrier();
    visit.run_door();
    const std::string file = visit.read_file("PEST.DAT");
    std::string names;
    // Collects the last names, at offset 12 and 12 bytes wide, in file order. A trailing piece
    // shorter than a record would also get a turn, so the loop doesn't hide a file of the wrong
    // length.
    for (size_t i = 0; i * 426 < file.size(); ++i) {
        names += field_at(file, int(i), 12, 12) + " ";
    }
    std::string want;
    for (const char* name : c.file_after) {
        want += std::string(name) + " ";
    }
    EXPECT_EQ(names, want) << c.what;
}

// Sorting gives ADAMS, BAKER, CARTER. "32" is key 3 and then record 2, which is BAKER in the
// sorted list although the file still has ADAMS in second place. Numbers thus refer to the list as
// sorted, and ADAMS and CARTER remain.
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
