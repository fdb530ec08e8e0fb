// The record views as the caller sees them: paging, non-stop, stop, the empty list, one record.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// One list length with the keys that page through it. The number of prompts depends on both, since
// an answer of NS ends the asking early.
struct PagingCase {
    int records;
    const char* answers;  // typed at the More prompts, in order
    int prompts;          // More prompts shown
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const PagingCase& c, std::ostream* out) { *out << c.records << " records"; }

class CondensedPaging : public ::testing::TestWithParam<PagingCase> {};

// The first page holds 14 records and each later one 22, so prompts fall before records 15, 37 (14
// + 22 + 1), 59 and 81.
TEST_P(CondensedPaging, AsksBeforeRows15_37_59_81UnlessNonStop) {
    const PagingCase& c = GetParam();
    DoorVisit visit;
    visit.write_list(numbered_entries(c.records));
    visit.enter_main_menu();
    visit.caller_types("2").caller_types(c.answers);
    std::string last_row;
    // The row is copied while the closing prompt is up, because the main menu that follows
    // replaces the screen. The steps run inside run_door, so what they capture by reference must
    // live until it returns.
    visit.wait_for_caller_text("> to continue...").then([&] {
        last_row = visit.caller_screen().row_text(22);
    });
    visit.caller_types(" ").wait_for_caller_text("M a i n   M e n u").drop_carrier();
    visit.run_door();
    // Counted over everything received, not the final screen, so prompts of earlier pages are
    // included.
    EXPECT_EQ(count_of(visit.line().received(), "More: "), c.prompts);
    EXPECT_EQ(count_of(visit.line().received(), "LAST" + std::to_string(c.records) + ", FIRST"),
              c.records > 0 ? 1 : 0);
    EXPECT_NE(last_row, "");
}

// The lengths sit on the page edges: 14 fits without a prompt, 15 is the first to need one. With
// 81 the answers are Enter, Y and Enter, Enter, Enter: four prompts. NS at 37 leaves one prompt
// where plain Enter gives two.
const PagingCase paging_cases[] = {
    {0, "", 0},
    {14, "", 0},
    {15, "\r", 1},
    {37, "\r\r", 2},
    {37, "NS\r", 1},
    {81, "\rY\r\r\r", 4},
};

// Named by index because two cases have 37 records, and test names must be unique.
INSTANTIATE_TEST_SUITE_P(Lists, CondensedPaging, ::testing::ValuesIn(paging_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// Fifteen records are the fewest that raise the prompt. The heading and its rule take rows 7 and
// 8, records 1 to 14 rows 9 to 22, and the prompt row 23.
TEST(CondensedList, FirstPageHoldsFourteenRowsAndTheMorePromptIsOnRow23) {
    DoorVisit visit;
    std::vector<PestEntry> list = numbered_entries(15);
    list[0].first_name = "BARTHOLOMEW", list[0].last_name = "WASHINGTONI";
    list[0].entry_date = "12/01/91", list[0].data_phone = "555-1234";
    list[0].home_phone = "212-555-0199", list[0].bbs_id = "PESTBBS1";
    visit.write_list(list);
    visit.enter_main_menu();
    // One element more than the 25 screen rows, so that an index is the 1-based row number.
    std::vector<std::string> rows(26);
    visit.caller_types("2").wait_for_caller_text("More: ").then([&] {
        for (int row = 1; row <= 25; ++row) {
            rows[size_t(row)] = visit.caller_screen().row_text(row);
        }
    });
    // Hanging up at the prompt keeps the second page from being sent, which the check for LAST15
    // relies on.
    visit.drop_carrier();
    visit.run_door();
    EXPECT_EQ(rows[7].substr(0, 73),
              " NO.  NAME                  DATE      DATA PHONE    HOME PHONE     BBS ID");
    EXPECT_EQ(rows[8].substr(0, 76), std::string(76, '\xC4'));
    // A 24-character name pushes the rest of its row two columns right.
    EXPECT_EQ(rows[9].substr(0, 79),
              "  1   WASHINGTONI, BARTHOLOMEW12/01/91  555-1234      212-555-0199   PESTBBS1  ");
    EXPECT_EQ(rows[22].substr(0, 19), " 14   LAST14, FIRST");
    EXPECT_NE(rows[23].find("More: "), std::string::npos);
    EXPECT_EQ(visit.caller_text().find("LAST15"), std::string::npos);
}

TEST(CondensedList, StopFromTheAddEditMenuLandsInTheMainMenu) {
    DoorVisit visit("JOHN DOE");
    visit.write_list(numbered_entries(20));
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("4").wait_for_caller_text("More: ").caller_types("N\r");
    visit.wait_for_caller_text("M a i n   M e n u");
    // The next key is a main menu command: Q asks to quit.
    visit.quit();
    EXPECT_EQ(visit.run_door(), 0);
    // A second Add/Edit prompt would mean that the stopped list had returned to the menu it was
    // called from.
    EXPECT_EQ(count_of(visit.line().received(), "Add/Edit Command? > "), 1);
}

TEST(FullView, ShowsEachRecordWithItsNumberAndAsksAfterEveryOne) {
    DoorVisit visit;
    std::vector<PestEntry> list = numbered_entries(3);
    list[2].alias = "THE PEST";
    list[2].comments[0] = "CALLS AT 3 AM";
    list[2].comments[3] = "UPLOADS JUNK";
    list[2].entered_by = "MARY ROE";
    visit.write_list(list);
    visit.enter_main_menu();
    std::vector<std::string> rows(26);
    // The 1 picks the view and the two Enters answer the prompts after records 1 and 2, leaving
    // record 3 on the screen to be copied.
    visit.caller_types("1\r\r");
    visit.wait_for_caller_text("Record No.  3 of 3").then([&] {
        for (int row = 1; row <= 25; ++row) {
            rows[size_t(row)] = visit.caller_screen().row_text(row);
        }
    });
    visit.caller_types("\r").wait_for_caller_text("M a i n   M e n u").drop_carrier();
    visit.run_door();
    EXPECT_EQ(count_of(visit.line().received(), "More: "), 3);
    EXPECT_EQ(rows[8].substr(0, 59), "  Record No.  3 of 3                   Entry Date: 03/05/92");
    EXPECT_EQ(rows[10].substr(0, 60),
              "  User Name:  FIRST3 LAST3             Alias Name: THE PEST ");
    EXPECT_EQ(rows[12].substr(39, 20), "Entered By: MARY ROE");
    EXPECT_EQ(rows[14].substr(0, 10), "  Comments");
    // Comments 0 and 3 are set and land on rows 16 and 19, so the empty ones between them still
    // take up their rows.
    EXPECT_EQ(rows[16].substr(0, 15), "  CALLS AT 3 AM");
    EXPECT_EQ(rows[19].substr(0, 14), "  UPLOADS JUNK");
}

TEST(FullView, EmptyListSaysSo) {
    DoorVisit visit;
    visit.enter_main_menu();
    visit.caller_types("1").wait_for_caller_text("Empty List.");
    visit.wait_for_caller_text("M a i n   M e n u").drop_carrier();
    visit.run_door();
    EXPECT_EQ(count_of(visit.line().received(), "More: "), 0);
}

TEST(SingleRecord, ReadsTheLeadingNumberAndRefusesOthersSilently) {
    DoorVisit visit;
    visit.write_list(numbered_entries(3));
    visit.enter_main_menu();
    // With three records, 0, 4 and -1 are out of range and X has no number. Each try presses 3
    // again, since a refusal ends the command.
    for (const char* line : {"0", "4", "-1", "X"}) {
        visit.caller_types("3").caller_types(std::string(line) + "\r");
    }
    visit.caller_types("3").caller_types("2X\r");
    std::string row_8;
    visit.wait_for_caller_text("> to continue...").then([&] {
        row_8 = visit.caller_screen().row_text(8);
    });
    visit.caller_types(" ").wait_for_caller_text("M a i n   M e n u").drop_carrier();
    visit.run_door();
    EXPECT_EQ(row_8.substr(0, 15), "  Record No.  2");
    // The full view has " of 3" in these five columns; the single record view leaves them blank.
    EXPECT_EQ(row_8.substr(15, 5), "     ");
    // Only the 2X request showed a record, so the four refused ones displayed none.
    EXPECT_EQ(count_of(visit.line().received(), "Record No.  "), 1);
}

}  // namespace
}  // namespace pest_test
