// pest.dat on the PC's disk: loading whole 426-byte records and replacing the file on save.
#include <gtest/gtest.h>

#include <string>

#include "app/app_state.h"
#include "app/record_file.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

// A record as the bytes of pest.dat, built field by field at its offsets.
std::string record_bytes(const std::string& first, const std::string& last, char filler = '\0') {
    std::string bytes(426, filler);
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

std::string numbered_records(int from, int to) {
    std::string bytes;
    for (int i = from; i <= to; ++i) {
        std::string first = "N";  // appended: g++ 12 -O3 misreads "N" + string (-Wrestrict)
        first += std::to_string(i);
        bytes += record_bytes(first, "PEST", char('A' + i % 26));
    }
    return bytes;
}

TEST(RecordFile, LoadsWholeRecordsAndDropsAPartialOne) {
    Scenario s;
    s.no_caller();
    std::string three = numbered_records(1, 3);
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
    Scenario s;
    s.no_caller();
    s.write_file("PEST.DAT", numbered_records(1, 102));
    int count = -1;
    s.run([&] {
        load_records();
        count = app_state.record_count;
        // Delete record 1, then save twice: the two extra records must survive both.
        for (int i = 0; i + 1 < app_state.record_count; ++i) {
            app_state.records[i] = app_state.records[i + 1];
        }
        --app_state.record_count;
        bool ok = save_records();
        ok = save_records() && ok;
        return ok ? 0 : 1;
    });
    EXPECT_EQ(count, 100);
    EXPECT_EQ(s.read_file("PEST.DAT"), numbered_records(2, 102));
}

TEST(RecordFile, FailedSaveLeavesTheOldFileAndShowsTheError) {
    Scenario s;
    s.no_caller();
    std::string old = numbered_records(1, 2);
    s.write_file("PEST.DAT", old);
    // A folder where the new version would be written (PEST, the node's
    // number, none here, and .$$$): it cannot be created.
    std::filesystem::create_directory(s.drive_c() / "PEST.$$$");
    bool saved = true;
    s.run([&] {
        load_records();
        --app_state.record_count;
        saved = save_records();
        return 0;
    });
    EXPECT_FALSE(saved);
    EXPECT_EQ(s.read_file("PEST.DAT"), old);
    EXPECT_TRUE(s.local_contains(" ERROR: Can't Open File PEST.DAT"));
}

}  // namespace
