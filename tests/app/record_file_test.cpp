// pest.dat on the PC's disk: loading whole 426-byte records and replacing the file on save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/record_file.h"
#include "app/screen_text.h"
#include "app/sorting.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

// A record as the bytes of pest.dat, built field by field at its offsets.
std::string record_bytes(const std::string& first, const std::string& last, char filler = '\0') {
    // The filler shows in the bytes behind each text's NUL, so a save that rebuilt records from
    // their texts alone would not give the same bytes.
    std::string bytes(426, filler);
    // The text and its NUL replace the same number of bytes, so the length stays 426; the date at
    // 417 takes nine bytes and ends exactly there.
    auto put = [&](size_t offset, const std::string& text) {
        bytes.replace(offset, text.size() + 1, text + '\0');
    };
    put(0, first);
    put(12, last);
    put(24, "N/A");
    put(48, "555-0100");
    put(64, "N/A");
    put(80, "N/A");
    put(98, "SYSOP ");
    put(124, "N/A");
    put(133, "FIRST COMMENT");
    put(204, "");
    put(275, "");
    put(346, "LAST COMMENT");
    put(417, "03/05/92");
    return bytes;
}

// Both ends are included and the numbers are not padded: 1 to 3 gives N1, N2 and N3, and 2 to 2
// gives one record.
std::string numbered_records(int from, int to) {
    std::string bytes;
    for (int i = from; i <= to; ++i) {
        std::string first = "N";  // appended: g++ 12 -O3 misreads "N" + string (-Wrestrict)
        first += std::to_string(i);
        // Neighbouring records get different fillers, B for record 1 and C for record 2, so
        // mixed-up bytes show in a comparison of whole files.
        bytes += record_bytes(first, "PEST", char('A' + i % 26));
    }
    return bytes;
}

TEST(RecordFile, LoadsWholeRecordsAndDropsAPartialOne) {
    Scenario s;
    s.no_caller();
    std::string three = numbered_records(1, 3);
    // Three records are 1278 bytes; the 100 behind them are less than one record, so they are not
    // counted.
    s.write_file("PEST.DAT", three + std::string(100, 'x'));
    int count = -1;
    std::string names;
    s.run([&] {
        load_records();
        count = app_state.record_count;
        for (int i = 0; i < count; ++i) {
            names += std::string(app_state.records[i].first_name) + "/" +
                     app_state.records[i].comment[3] + "/" + app_state.records[i].entry_date + ";";
        }
        return save_records() ? 0 : 1;
    });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names, "N1/LAST COMMENT/03/05/92;N2/LAST COMMENT/03/05/92;N3/LAST COMMENT/03/05/92;");
    EXPECT_EQ(s.read_file("PEST.DAT"), three);  // only the whole records are written back
}

TEST(RecordFile, MissingOrEmptyFileIsAnEmptyListAndSavesAnEmptyFile) {
    for (bool file_present : {false, true}) {
        Scenario s;
        s.no_caller();
        if (file_present) {
            s.write_file("PEST.DAT", "");
        }
        int count = -1;
        EXPECT_EQ(s.run([&] {
            load_records();
            count = app_state.record_count;
            return save_records() ? 0 : 1;
        }),
                  0);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(s.file_exists("PEST.DAT"));
        EXPECT_EQ(s.read_file("PEST.DAT"), "");
    }
}

TEST(RecordFile, SaveWritesTheListInItsOrder) {
    Scenario s;
    s.no_caller();
    std::string a = record_bytes("ANN", "ZED");
    std::string b = record_bytes("BOB", "ABLE");
    s.write_file("PEST.DAT", a + b);
    s.run([&] {
        load_records();
        std::swap(app_state.records[0], app_state.records[1]);
        return save_records() ? 0 : 1;
    });
    EXPECT_EQ(s.read_file("PEST.DAT"), b + a);
}

TEST(RecordFile, RecordsPastTheHundredthAreKeptByEverySave) {
    // One and two past the list, a block of the copy and one more, and more
    // than two blocks.
    for (int total : {101, 102, 253, 254, 405}) {
        Scenario s;
        s.no_caller();
        // Only 100 records fit the list, so with 254 in the file 154 stay outside it and must come
        // through both saves all the same.
        s.write_file("PEST.DAT", numbered_records(1, total));
        int count = -1;
        int count_after = -1;
        s.run([&] {
            load_records();
            count = app_state.record_count;
            // Delete record 1, then save again: the extra records survive
            // both, and the first of them takes the freed room in the list.
            bool ok = save_deleted_record(1);
            // The save is called before ok is tested, so it runs even when the deletion failed.
            ok = save_records() && ok;
            count_after = app_state.record_count;
            return ok ? 0 : 1;
        });
        EXPECT_EQ(count, 100) << total;
        EXPECT_EQ(count_after, 100) << total;
        EXPECT_EQ(s.read_file("PEST.DAT"), numbered_records(2, total)) << total;
    }
}

TEST(RecordFile, PartOfARecordEndingTheFilePastTheHundredthIsAllASaveLeavesOut) {
    Scenario s;
    s.no_caller();
    s.write_file("PEST.DAT", numbered_records(1, 180) + std::string(200, 'x'));
    int count_after = -1;
    std::string last_in_list;
    s.run([&] {
        load_records();
        // N100 sits in the last place of the list, so its deletion makes room for N101 alone, and
        // 179 whole records remain in the file.
        bool ok = save_deleted_record(100);
        count_after = app_state.record_count;
        last_in_list = app_state.records[count_after - 1].first_name;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(count_after, 100);
    EXPECT_EQ(last_in_list, "N101");  // the first past the list took the freed room
    EXPECT_EQ(s.read_file("PEST.DAT"), numbered_records(1, 99) + numbered_records(101, 180));
}

// The sysop froze the list: pest.dat without write permission, for
// whoever runs the door.
TEST(RecordFile, ReadOnlyFileIsAFailedOpenThatLeavesFileAndListAsTheyWere) {
    Scenario s;
    s.no_caller();
    std::string old = numbered_records(1, 2);
    s.write_file("PEST.DAT", old);
    std::filesystem::permissions(s.host_path("PEST.DAT"),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read);
    // Starts as true so that only the save's own answer can turn it false.
    bool saved = true;
    int count = -1;
    s.run([&] {
        load_records();
        saved = save_deleted_record(2);
        count = app_state.record_count;
        return 0;
    });
    EXPECT_FALSE(saved);
    // The record to be deleted is still counted: a save that cannot open the file takes nothing
    // out of the list.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(s.read_file("PEST.DAT"), old);
    EXPECT_TRUE(s.local_contains(" ERROR: Can't Open File PEST.DAT"));
}

// What a node killed mid-save leaves, or what else stands in the name of
// its scratch file (PEST, the node's number, none here, and .$$$).
TEST(RecordFile, LeftoversInTheScratchNameDoNotStopSaves) {
    for (bool folder : {false, true}) {
        Scenario s;
        s.no_caller();
        s.write_file("PEST.DAT", numbered_records(1, 2));
        if (folder) {
            std::filesystem::create_directory(s.drive_c() / "PEST.$$$");
        } else {
            s.write_file("PEST.$$$", "half a save");
            std::filesystem::permissions(s.host_path("PEST.$$$"),
                                         std::filesystem::perms::owner_read);
        }
        bool saved = false;
        s.run([&] {
            load_records();
            saved = save_deleted_record(1);
            return 0;
        });
        EXPECT_TRUE(saved) << folder;
        EXPECT_EQ(s.read_file("PEST.DAT"), numbered_records(2, 2)) << folder;
        EXPECT_EQ(std::filesystem::exists(s.drive_c() / "PEST.$$$"), folder) << folder;
    }
}

// ---- Another node's save between this node's load and its save ----

// A record named by a letter, its data phone the letter too; "A'" is A as
// this node edits it, "A\"" as another node did.
std::string lettered(const std::string& name) {
    std::string last = "PEST";
    if (name.size() > 1) {
        last = name[1] == '\'' ? "MINE" : "THEIRS";
    }
    std::string bytes = record_bytes(name.substr(0, 1), last);
    // Only two bytes change, the letter and its NUL; the rest of 555-0100 stays behind them, the
    // same in every version of the record.
    bytes.replace(48, 2, name.substr(0, 1) + '\0');
    return bytes;
}

std::string lettered_list(const std::vector<std::string>& names) {
    std::string bytes;
    for (const std::string& name : names) {
        bytes += lettered(name);
    }
    return bytes;
}

// Reads the records as raw bytes, which relies on PestRecord being 426 bytes with no gaps between
// records, so that the result can be compared with lettered_list.
std::string list_in_memory() {
    return std::string(reinterpret_cast<const char*>(app_state.records),
                       size_t(app_state.record_count) * 426);
}

// n counts from 1, as save_deleted_record does. MINE is as long as PEST, so an edited A has the
// very bytes that lettered builds for A'.
void edit_here(int n) { copy_field(app_state.records[n - 1].last_name, 12, "MINE"); }

// Puts the record just behind the list without raising record_count; save_added_record counts it
// in. With A and B loaded it is written at index 2, and ends up at index 3 if the file has gained
// X meanwhile.
bool add_here(const std::string& name) {
    std::string bytes = lettered(name);
    std::memcpy(&app_state.records[app_state.record_count], bytes.data(), 426);
    return save_added_record();
}

// The lists are written as names for lettered, and file_after is what both the file and the list
// in memory must hold at the end. An empty meanwhile means that this node does nothing before the
// other one saves.
struct MergeCase {
    const char* what;
    std::vector<std::string> loaded;
    std::function<void()> meanwhile;  // this node, before the other node saves
    std::vector<std::string> other_node_left;
    std::function<bool()> change;
    std::vector<std::string> file_after;
    bool told_changed_elsewhere;
};

// GoogleTest finds this function through the type's namespace and prints the description in place
// of the struct's raw bytes.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.what; }

class MergeScenario : public ::testing::TestWithParam<MergeCase> {};

// The order of steps is the point: this node loads, the other node's file is put in place during
// the run, and only then is one change saved. The save therefore has to reconcile what was loaded,
// what this node changed and what the file holds now.
TEST_P(MergeScenario, ThisNodesOneChangeIsAppliedToTheFileAsItIsNow) {
    const MergeCase& c = GetParam();
    Scenario s;
    s.no_caller();
    s.write_file("PEST.DAT", lettered_list(c.loaded));
    bool saved = false;
    std::string list;
    s.run([&] {
        load_records();
        // An empty std::function throws when called, so the cases that leave it out skip the call.
        if (c.meanwhile) {
            c.meanwhile();
        }
        s.write_file("PEST.DAT", lettered_list(c.other_node_left));
        saved = c.change();
        list = list_in_memory();
        return 0;
    });
    // A change that gives way to the other node's still counts as saved; the message is what tells
    // the two apart.
    EXPECT_TRUE(saved) << c.what;
    EXPECT_EQ(s.read_file("PEST.DAT"), lettered_list(c.file_after)) << c.what;
    EXPECT_EQ(list, lettered_list(c.file_after)) << c.what;
    EXPECT_EQ(s.local_contains(" Record changed on another node"), c.told_changed_elsewhere)
        << c.what;
}

// A record that the other node left alone takes this node's change; one it changed or deleted
// keeps the other node's state, and the message appears. Additions go behind what the file holds:
// A, B, X with Y gives A, B, X, Y. A sort made here outlasts the merge, so C, B, A is followed by
// X and then Y.
const MergeCase merge_cases[] = {
    {"additions on both nodes",
     {"A", "B"},
     {},
     {"A", "B", "X"},
     [] { return add_here("Y"); },
     {"A", "B", "X", "Y"},
     false},
    {"edits of different records",
     {"A", "B"},
     {},
     {"A", "B\""},
     [] {
         edit_here(1);
         return save_records();
     },
     {"A'", "B\""},
     false},
    {"an edit of a record the other node changed",
     {"A", "B"},
     {},
     {"A\"", "B"},
     [] {
         // The file's A no longer matches the one loaded, so the edit is dropped and A" stands.
         edit_here(1);
         return save_records();
     },
     {"A\"", "B"},
     true},
    {"an edit of a record the other node deleted",
     {"A", "B"},
     {},
     {"B"},
     [] {
         edit_here(1);
         return save_records();
     },
     {"B"},
     true},
    {"deletions of different records",
     {"A", "B", "C"},
     {},
     {"A", "C"},
     [] { return save_deleted_record(1); },
     {"C"},
     false},
    {"a deletion of a record the other node changed",
     {"A", "B"},
     {},
     {"A\"", "B"},
     [] { return save_deleted_record(1); },
     {"A\"", "B"},
     true},
    {"a deletion of a record the other node deleted",
     {"A", "B"},
     {},
     {"B"},
     [] { return save_deleted_record(1); },
     {"B"},
     true},
    {"this node sorted, then both add",
     {"A", "B", "C"},
     [] { sort_records(SortKey::data_phone, SortDirection::descending); },
     {"A", "B", "C", "X"},
     [] { return add_here("Y"); },
     {"C", "B", "A", "X", "Y"},
     false},
    {"the other node sorted and saved, this one adds",
     {"A", "B", "C"},
     {},
     {"C", "B", "A"},
     [] { return add_here("Y"); },
     {"C", "B", "A", "Y"},
     false},
    {"an edit left unsaved goes with the next save",
     {"A", "B"},
     [] { edit_here(1); },
     {"A", "B", "X"},
     [] { return add_here("Y"); },
     {"A'", "B", "X", "Y"},
     false},
};

// Test names may hold only letters, digits and underscores, so the index names the case rather
// than its description, which has spaces.
INSTANTIATE_TEST_SUITE_P(Cases, MergeScenario, ::testing::ValuesIn(merge_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(RecordFile, TheHundredRecordCapCountsTheFileAtTheSave) {
    Scenario s;
    s.no_caller();
    s.write_file("PEST.DAT", numbered_records(1, 99));
    bool saved = false;
    int count = -1;
    s.run([&] {
        load_records();
        // Memory still counts 99, so a check against the list alone would find room for one more.
        s.write_file("PEST.DAT", numbered_records(1, 100));  // another node added the 100th
        saved = add_here("Y");
        count = app_state.record_count;
        return 0;
    });
    // The save returns true although Y found no room; the message is what carries that news.
    EXPECT_TRUE(saved);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(s.read_file("PEST.DAT"), numbered_records(1, 100));
    EXPECT_TRUE(s.local_contains(" You've reached 100 Pests.  "));
}

// The rule for duplicates that the save is given: only the first name counts, so the other node's
// X matches this node's X whatever the other fields hold.
bool same_first_name(const PestRecord& a, const PestRecord& b) {
    return same_text(a.first_name, b.first_name, first_name_width);
}

// What pestlist import asks of a save: several additions at once, each
// looked up in the file as it is under the lock, the room counted there.
TEST(RecordFile, AnAdditionOfSeveralIsOneSaveThatLeavesOutTheListedAndCountsTheRoom) {
    Scenario s;
    s.no_caller();
    s.write_file("PEST.DAT", numbered_records(1, 95));
    // The room is two, since the file holds 98 at the save. Going in order, X is in the file, Y is
    // added, the second Y matches the first, Z takes the hundredth place and W finds none.
    const std::vector<std::string> offered = {"X", "Y", "Y", "Z", "W"};
    SaveOutcome outcome = SaveOutcome::failed;
    Addition results[5] = {};
    int count = -1;
    s.run([&] {
        load_records();
        // Another node adds X, V and U meanwhile: the file holds 98.
        s.write_file("PEST.DAT", numbered_records(1, 95) + lettered_list({"X", "V", "U"}));
        for (size_t i = 0; i < offered.size(); ++i) {
            std::string bytes = lettered(offered[i]);
            // The offered records stand behind the 95 loaded, at indexes 95 to 99, while
            // record_count still says 95.
            std::memcpy(&app_state.records[app_state.record_count + int(i)], bytes.data(), 426);
        }
        outcome = save_added_records_quietly(int(offered.size()), same_first_name, results);
        count = app_state.record_count;
        return 0;
    });
    EXPECT_EQ(outcome, SaveOutcome::list_full);
    EXPECT_EQ(results[0], Addition::already_listed);  // the other node's X
    EXPECT_EQ(results[1], Addition::added);
    EXPECT_EQ(results[2], Addition::already_listed);  // Y again
    EXPECT_EQ(results[3], Addition::added);
    EXPECT_EQ(results[4], Addition::no_room);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(s.read_file("PEST.DAT"),
              numbered_records(1, 95) + lettered_list({"X", "V", "U", "Y", "Z"}));
    EXPECT_FALSE(s.local_contains(" You've reached 100 Pests.  "));  // told by the program
}

}  // namespace
