// Reading the 205-byte configuration record from the PC's disk, whole or short.
#include <gtest/gtest.h>

#include <string>

#include "app/door_config.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

// Checks how read_door_config fills a DoorConfig from a file that is whole, cut short, too long or
// absent. Each test hands its bytes, or a null pointer, to read_config_file, which puts them on
// the scenario's disk, reads them inside one run and returns the result flag with the config. The
// expectations are checked after the run, on that returned copy.
std::string full_record() {
    // The zero fill ends each text with a NUL, and each replacement puts in as many bytes as it
    // takes out, so the later offsets and the length of 205 hold.
    std::string bytes(205, '\0');
    bytes.replace(0, 15, "C:\\BBS\\DOOR.SYS");
    bytes.replace(25, 8, "The Hive");
    bytes.replace(88, 8, "JOHN DOE");
    bytes.replace(114, 3, "ALL");
    bytes.replace(140, 8, "MARY ROE");
    bytes.replace(166, 4, "HIVE");
    bytes.replace(175, 7, "PESTBLT");
    bytes.replace(200, 5, "JUNK!");
    return bytes;
}

struct Read {
    bool opened = false;
    DoorConfig config{};
};

Read read_config_file(const std::string* bytes) {
    Scenario s;
    s.no_caller();
    // A null pointer leaves the disk without the file; an empty string would write an empty one.
    if (bytes != nullptr) {
        s.write_file("DOORS\\PEST.CFG", *bytes);
    }
    Read read;
    s.run([&] {
        read.opened = read_door_config("C:\\DOORS\\PEST.CFG", read.config);
        return 0;
    });
    return read;
}

TEST(DoorConfig, ReadsEveryFieldAtItsOffset) {
    std::string bytes = full_record();
    Read read = read_config_file(&bytes);
    ASSERT_TRUE(read.opened);
    EXPECT_STREQ(read.config.drop_file_path, "C:\\BBS\\DOOR.SYS");
    EXPECT_STREQ(read.config.bbs_name, "The Hive");
    EXPECT_STREQ(read.config.sysop_name, "JOHN DOE");
    EXPECT_STREQ(read.config.editor_name_1, "ALL");
    EXPECT_STREQ(read.config.editor_name_2, "MARY ROE");
    EXPECT_STREQ(read.config.edit_password, "HIVE");
    EXPECT_STREQ(read.config.bulletin_path, "PESTBLT");
}

TEST(DoorConfig, ShortFileReadsAsEmptyFieldsPastItsEnd) {
    // Bytes 88 to 91 are the last four kept, so JOHN DOE comes back as JOHN.
    std::string bytes = full_record().substr(0, 92);  // ends inside sysop_name
    Read read = read_config_file(&bytes);
    ASSERT_TRUE(read.opened);
    EXPECT_STREQ(read.config.bbs_name, "The Hive");
    EXPECT_STREQ(read.config.sysop_name, "JOHN");
    EXPECT_STREQ(read.config.editor_name_1, "");
    EXPECT_STREQ(read.config.edit_password, "");
    EXPECT_STREQ(read.config.bulletin_path, "");
}

TEST(DoorConfig, LongerFileIsReadToItsRecordOnly) {
    std::string bytes = full_record() + std::string(300, 'Z');
    Read read = read_config_file(&bytes);
    ASSERT_TRUE(read.opened);
    EXPECT_STREQ(read.config.bulletin_path, "PESTBLT");
}

TEST(DoorConfig, MissingFileIsReported) { EXPECT_FALSE(read_config_file(nullptr).opened); }

}  // namespace
