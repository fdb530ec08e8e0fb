// Sorting the list by last name, data phone and entry date.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/sorting.h"

namespace {

// Fills the global app_state with short lists, sorts them in place and compares the order as text.
// set_list starts each list from an empty state and list_text reads the result back, so the sort
// has to come between the two. The fourth comment holds a copy of the first name, which shows
// whether a record moved as a whole.
struct Row {
    const char* first;
    const char* last;
    const char* phone;
    const char* date;
};

void set_list(const std::vector<Row>& rows) {
    app_state = AppState{};
    for (const Row& row : rows) {
        PestRecord& r = app_state.records[app_state.record_count++];
        copy_field(r.first_name, first_name_width, row.first);
        copy_field(r.last_name, last_name_width, row.last);
        copy_field(r.data_phone, phone_width, row.phone);
        copy_field(r.entry_date, entry_date_width, row.date);
        copy_field(r.comment[3], comment_width, row.first);
    }
}

// The list as "FIRST LAST" words, with the fourth comment, which must travel
// with its record.
std::string list_text() {
    std::string text;
    for (int i = 0; i < app_state.record_count; ++i) {
        const PestRecord& r = app_state.records[i];
        EXPECT_STREQ(r.comment[3], r.first_name);
        text += std::string(r.first_name) + " " + r.last_name + ";";
    }
    return text;
}

struct SortCase {
    const char* what;
    std::vector<Row> rows;
    SortKey key;
    SortDirection direction;
    const char* expected;
};

class SortRecords : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortRecords, PutsTheListInOrder) {
    const SortCase& c = GetParam();
    set_list(c.rows);
    sort_records(c.key, c.direction);
    EXPECT_EQ(list_text(), c.expected) << c.what;
}

// Equal keys need not keep their order: with the two SMITHs, JONES comes to the front by changing
// places with JOHN, which leaves ANN ahead of him. Text compares by byte value, so digits come
// before N and capitals before small letters.
const SortCase sort_cases[] = {
    {"empty list", {}, SortKey::last_name, SortDirection::ascending, ""},
    {"one record",
     {{"A", "X", "1", "01/01/92"}},
     SortKey::entry_date,
     SortDirection::descending,
     "A X;"},
    {"last name only; equal keys follow the exchanges",
     {{"JOHN", "SMITH", "", ""}, {"ANN", "SMITH", "", ""}, {"BOB", "JONES", "", ""}},
     SortKey::last_name,
     SortDirection::ascending,
     "BOB JONES;ANN SMITH;JOHN SMITH;"},
    {"a prefix sorts first; bytes, no case folding",
     {{"A", "SMITHS", "", ""}, {"B", "smith", "", ""}, {"C", "SMITH", "", ""}},
     SortKey::last_name,
     SortDirection::ascending,
     "C SMITH;A SMITHS;B smith;"},
    {"N/A phones after digits",
     {{"A", "A", "N/A", ""}, {"B", "B", "555-1234", ""}, {"C", "C", "212-5550", ""}},
     SortKey::data_phone,
     SortDirection::ascending,
     "C C;B B;A A;"},
    {"dates in calendar order across years",
     {{"A", "A", "", "01/15/92"}, {"B", "B", "", "12/01/91"}, {"C", "C", "", "03/05/92"}},
     SortKey::entry_date,
     SortDirection::ascending,
     "B B;A A;C C;"},
    {"00-68 are 20xx, 69-99 are 19xx",
     {{"A", "A", "", "01/01/00"},
      {"B", "B", "", "12/31/99"},
      {"C", "C", "", "06/01/69"},
      {"D", "D", "", "06/01/68"}},
     SortKey::entry_date,
     SortDirection::ascending,
     "C C;B B;A A;D D;"},
    {"descending dates",
     {{"A", "A", "", "12/01/91"}, {"B", "B", "", "01/15/92"}},
     SortKey::entry_date,
     SortDirection::descending,
     "B B;A A;"},
};

// Each case's name: its description, in letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<SortCase>& info) {
    // Runs of other characters become one underscore, with none left at either end: "N/A phones
    // after digits" becomes N_A_phones_after_digits.
    std::string name;
    for (const char* c = info.param.what; *c != 0; ++c) {
        // isalnum is undefined for negative values, which a plain char can have, hence the cast.
        const bool word = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (word)
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, SortRecords, ::testing::ValuesIn(sort_cases), case_name);

TEST(SortRecords, DescendingThenAscendingDoesNotRestoreEqualDates) {
    set_list({{"A", "A", "", "01/01/92"}, {"B", "B", "", "01/01/92"}, {"C", "C", "", "02/01/92"}});
    sort_records(SortKey::entry_date, SortDirection::descending);
    EXPECT_EQ(list_text(), "C C;B B;A A;");
    // C changes places with B and then with A, so B stays ahead of A although A came first at the
    // start.
    sort_records(SortKey::entry_date, SortDirection::ascending);
    EXPECT_EQ(list_text(), "B B;A A;C C;");
}

TEST(EntryDateOrder, ReadsMonthDayAndYear) {
    // The number holds year, month and day in that order, so comparing numbers compares dates:
    // 1992 * 10000 + 3 * 100 + 5.
    EXPECT_EQ(entry_date_order("03/05/92"), 19920305L);
    EXPECT_EQ(entry_date_order("01/01/00"), 20000101L);
    EXPECT_EQ(entry_date_order(""), 0L);
    // With one digit for month and day the text is not read as a date and gives 0, as empty text
    // does, which is below the number of any real date.
    EXPECT_EQ(entry_date_order("3/5/92"), 0L);
}

}  // namespace
