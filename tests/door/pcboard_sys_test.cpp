// PCBOARD.SYS in both layouts and the PCBoard users file, read into the door state.
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "door/lifecycle/pcboard_sys.h"
#include "door/lifecycle/users_file.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/scenario.h"

namespace {

using drop_files::PcboardRecord;
using pest_test::Scenario;

// The bytes become a file on the scenario's drive C and the reader runs as the whole program, so
// its own result comes back as the exit code. The callers look at door_state only after the run
// has ended.
int read_pcboard(Scenario& s, const std::string& bytes) {
    s.write_file("PCBOARD.SYS", bytes);
    int code = s.run([&] { return read_pcboard_sys("C:\\PCBOARD.SYS"); });
    return code;
}

TEST(PcboardSys, NewerLayoutFillsEveryFieldItsTableNames) {
    Scenario s;
    ASSERT_EQ(read_pcboard(s, drop_files::newer_pcboard().bytes), 0);
    const DoorState& d = door_state;
    EXPECT_EQ(d.pcboard_old_format, 0);
    // The length counts the optional last byte at offset 128, which caller_graphics depends on; a
    // record without it is 128 bytes long.
    EXPECT_EQ(d.pcboard_record_length, 129);
    EXPECT_EQ(d.local_display, 1);
    EXPECT_EQ(d.printer_on, 0);
    EXPECT_EQ(d.page_bell, 1);
    EXPECT_EQ(d.caller_alarm, 0);
    EXPECT_EQ(d.error_corrected, 1);
    EXPECT_EQ(d.caller_ansi, 1);
    EXPECT_STREQ(d.dte_speed, "38400");
    EXPECT_STREQ(d.connect_speed, "14400");
    EXPECT_EQ(d.user_record_number, 42);
    EXPECT_EQ(d.minutes_used_before, 12);
    EXPECT_STREQ(d.logon_time, "14:50");
    EXPECT_EQ(d.time_adjustment, 5);
    EXPECT_STREQ(d.caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(d.minutes_left_at_start, 60);
    EXPECT_STREQ(d.node_number, "7");
    EXPECT_STREQ(d.event_time, "02:30");
    EXPECT_EQ(d.event_active, 0);
    EXPECT_EQ(d.event_slides, 0);
    EXPECT_EQ(d.port_number, 1);
    EXPECT_EQ(d.caller_graphics, 1);
    EXPECT_EQ(d.ansi_control, 1);
}

TEST(PcboardSys, OlderLayoutFillsEveryFieldItsTableNames) {
    Scenario s;
    ASSERT_EQ(read_pcboard(s, drop_files::older_pcboard().bytes), 0);
    const DoorState& d = door_state;
    // The reader works out the layout from the record itself and leaves its finding here. The
    // users file tests set the same flag to choose the record size.
    EXPECT_EQ(d.pcboard_old_format, 1);
    EXPECT_EQ(d.local_display, 0);
    EXPECT_EQ(d.printer_on, 1);
    EXPECT_EQ(d.page_bell, 0);
    EXPECT_EQ(d.caller_alarm, 1);
    EXPECT_STREQ(d.connect_speed, "2400");
    EXPECT_EQ(d.port_number, 1);
    // The name is put together from three words with a blank between them. This caller has two
    // words, so the empty third one leaves its blank at the end.
    EXPECT_STREQ(d.caller_name, "JOHN PUBLIC ");
    EXPECT_EQ(d.caller_ansi, 1);
    EXPECT_EQ(d.user_record_number, 9);
    EXPECT_EQ(d.time_allowed, 60);
    EXPECT_STREQ(d.logon_time, "14:45");
    EXPECT_EQ(d.time_adjustment, 7);
    EXPECT_EQ(d.error_corrected, 1);
    EXPECT_STREQ(d.node_number, "  ");
    EXPECT_EQ(d.minutes_used_before, 0);
    EXPECT_EQ(d.event_active, 0);
    EXPECT_STREQ(d.event_time, "");
}

TEST(PcboardSys, SpeedFieldDecidesLocalCallsInBothLayouts) {
    Scenario newer;
    ASSERT_EQ(
        read_pcboard(newer, drop_files::newer_pcboard().text(18, "Local").text(125, "0").bytes), 0);
    EXPECT_STREQ(door_state.connect_speed, "Local");

    Scenario older;
    ASSERT_EQ(read_pcboard(older, drop_files::older_pcboard().text(10, "Loca").bytes), 0);
    // The record holds only "Loca", yet the state gets the whole word, so code that looks at the
    // speed later sees the same text for both layouts. The port number drops to 0 with it.
    EXPECT_STREQ(door_state.connect_speed, "Local");
    EXPECT_EQ(door_state.port_number, 0);
}

// The field is split at each single blank and the first three words are joined again with blanks.
// "SYSOP" gives two empty words and so ends in two blanks; "A  B" has an empty middle word and
// comes back unchanged; in "A B C D" the fourth word is lost. A name of 25 characters without a
// blank is one word that fills the field.
TEST(PcboardSys, FullNameIsReadAsAtMostThreeWords) {
    struct Case {
        std::string field;
        const char* caller_name;
    };
    const Case cases[] = {
        {"SYSOP", "SYSOP  "},
        {"JOHN Q PUBLIC", "JOHN Q PUBLIC"},
        {"ALEXANDRA-MARIA VON HOHEN", "ALEXANDRA-MARIA VON HOHEN"},
        {"ALEXANDRAMARIAVONHOHENZOL", "ALEXANDRAMARIAVONHOHENZOL"},
        {"A  B", "A  B"},
        {"A B C D", "A B C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Scenario s;
        PcboardRecord r = drop_files::newer_pcboard();
        // The field is blanked over its full 25 characters first, because a shorter name would
        // otherwise leave the end of the builder's own name behind it.
        r.text(84, std::string(25, ' ')).text(84, c.field);
        ASSERT_EQ(read_pcboard(s, r.bytes), 0);
        EXPECT_STREQ(door_state.caller_name, c.caller_name);
    }
}

// A NUL inside the name field leaves only part of the name: it names nobody.
TEST(PcboardSys, NameHoldingANulIsMarkedCut) {
    // The names with a NUL are built with an explicit length, since a plain literal would end at
    // the NUL and the rest would never reach the file. The mark is for the NUL alone: a word
    // dropped for being the fourth does not set it.
    struct Case {
        std::string field;
        Flag cut;
    };
    const Case cases[] = {
        {"JOHN DOE", 0},
        {std::string("JOHN DOE\0X", 10), 1},
        {std::string("JOHN\0 DOE", 9), 1},
        {"A B C D", 0},  // the fourth word is dropped, as it always was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Scenario s;
        PcboardRecord r = drop_files::newer_pcboard();
        r.text(84, std::string(25, ' ')).text(84, c.field);
        ASSERT_EQ(read_pcboard(s, r.bytes), 0);
        EXPECT_EQ(door_state.caller_name_cut, c.cut);
    }
}

// Byte 11 sets caller_ansi for 'N' and 'Y' and leaves it alone for '7'. The value before the read
// differs from the expected one in the first two cases, so a reader that never wrote the field
// would fail there.
TEST(PcboardSys, GraphicsBytesAndTheOptionalByte128) {
    struct Case {
        size_t size;
        char graphics;
        uint16_t caller_ansi_before;
        uint16_t caller_ansi;
        Flag caller_graphics;
    };
    const Case cases[] = {
        {129, 'N', 1, 0, 1},
        {129, 'Y', 0, 1, 1},
        {129, '7', 1, 1, 1},  // "7" leaves the application's value
        {128, 'N', 0, 0, 0},  // no byte 128: caller_graphics untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + c.graphics);
        Scenario s;
        PcboardRecord r = drop_files::newer_pcboard();
        // Cutting the record to 128 bytes removes just the byte at offset 128; the record must
        // still be accepted without it.
        r.byte(11, uint8_t(c.graphics)).bytes.resize(c.size);
        s.write_file("PCBOARD.SYS", r.bytes);
        int code = -1;
        // This test does not use read_pcboard, because caller_ansi has to be set inside the run,
        // before the reader is called.
        s.run([&] {
            door_state.caller_ansi = c.caller_ansi_before;
            code = read_pcboard_sys("C:\\PCBOARD.SYS");
            return 0;
        });
        ASSERT_EQ(code, 0);
        EXPECT_EQ(door_state.caller_ansi, c.caller_ansi);
        EXPECT_EQ(door_state.caller_graphics, c.caller_graphics);
    }
}

// Code 2 stands for a file that was opened but whose contents are refused, whether blank, empty or
// far too short. Code 1 is for a file that cannot be opened, as the last part shows with no file
// on the drive.
TEST(PcboardSys, ImplausibleMissingOrEmptyFilesFail) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"blank bytes 9 to 28", drop_files::newer_pcboard().text(9, std::string(20, ' ')).bytes, 2},
        {"blank first name", drop_files::newer_pcboard().text(25, std::string(15, ' ')).bytes, 2},
        {"older, blank first name", drop_files::older_pcboard().text(41, "    ").bytes, 2},
        {"empty", "", 2},
        {"ten bytes", "-1 0-1 0 -", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        EXPECT_EQ(read_pcboard(s, c.bytes), c.code);
    }
    Scenario none;
    int code = none.run([&] { return read_pcboard_sys("C:\\PCBOARD.SYS"); });
    EXPECT_EQ(code, 1);
}

TEST(PcboardSys, AShortFileReadsNothingPastItsEnd) {
    Scenario s;
    // Up to the event time's colon: the switches after it, the port and
    // byte 128 are not in the file.
    std::string bytes = drop_files::newer_pcboard().text(117, "-1").bytes.substr(0, 115);
    // The cut leaves offsets 0 to 114. The event time starts at 112, so only "02:" of it remains,
    // and the record must still be accepted.
    ASSERT_EQ(read_pcboard(s, bytes), 0);
    EXPECT_EQ(door_state.pcboard_record_length, 115);
    EXPECT_STREQ(door_state.node_number, "7");
    EXPECT_STREQ(door_state.event_time, "02:");
    // The switch at offset 117 was set to "-1" before the cut, so a 0 here shows that the reader
    // did not take it for present.
    EXPECT_EQ(door_state.event_active, 0);
    EXPECT_EQ(door_state.port_number, 0);
    EXPECT_EQ(door_state.caller_graphics, 0);
}

// In this number format the last byte is the exponent and the top bit of the third is the sign.
// For 3600 the exponent 0x8C gives 2 to the power 11, or 2048, and the mantissa 0xE1 over 0x80
// gives 1.7578125; their product is 3600, which is 60 minutes. The 36000 case is cut to 16 bits
// before the division: 36000 - 65536 is -29536, and a sixtieth of that, cut toward zero, is -492.
TEST(PcboardSys, MbfSecondsAllowedBecomeMinutes) {
    struct Case {
        uint8_t bytes[4];
        int32_t integer;
        int16_t time_allowed;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x61, 0x8C}, 3600, 60},
        {{0x00, 0x00, 0x00, 0x81}, 1, 0},         // 1.0
        {{0x00, 0x00, 0x40, 0x82}, 3, 0},         // 3.0
        {{0x00, 0x00, 0xE1, 0x8C}, -3600, -60},   // the sign bit set
        {{0x00, 0x00, 0x00, 0x00}, 0, 0},         // exponent 0
        {{0x00, 0x00, 0x61, 0x7F}, 0, 0},         // below 1
        {{0x00, 0xA0, 0x0C, 0x90}, 36000, -492},  // past 32767: a signed 16-bit number
        {{0x00, 0x00, 0x00, 0xFF}, 0, 0},         // far past 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.integer);
        EXPECT_EQ(mbf_single_integer(c.bytes), c.integer);
        Scenario s;
        PcboardRecord r = drop_files::older_pcboard();
        // The four bytes go in at offset 76 in the order the table lists them, with the exponent
        // last at offset 79.
        for (int i = 0; i < 4; ++i) r.byte(size_t(76 + i), c.bytes[i]);
        ASSERT_EQ(read_pcboard(s, r.bytes), 0);
        EXPECT_EQ(door_state.time_allowed, c.time_allowed);
    }
}

TEST(PcboardSys, IsHeldExclusivelyAgainstASecondDoorOnAnotherNode) {
    Scenario s;
    s.write_file("PCBOARD.SYS", drop_files::newer_pcboard().bytes);
    int first = -1, second = -1;
    // The second machine runs inside the first one's program, while the first still holds the file
    // open. It has its own clock but the same directory as drive C, so the two meet only in the
    // file. Run one after the other, the second read would not meet the first one's lock.
    s.run([&] {
        first = read_pcboard_sys("C:\\PCBOARD.SYS");
        pc::VirtualClock other_clock(pest_test::default_start);
        pc::Machine other(pc::MachineConfig{&other_clock});
        other.map_drive('C', s.drive_c().string());
        other.run_program([&] {
            second = read_pcboard_sys("C:\\PCBOARD.SYS");
            return 0;
        });
        return 0;
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

// The low byte goes to the given offset and the high byte to the next, so 0xFFFE at 109 leaves
// 0xFE there and 0xFF at 110.
TEST(PcboardSys, PutWordStoresLittleEndian) {
    Scenario s;
    s.run([] {
        pcboard_put_word(0xFFFE, 109);
        pcboard_put_word(0x1234, pcboard_record_max - 1);  // would pass the record's end
        return 0;
    });
    EXPECT_EQ(door_state.pcboard_record[109], 0xFE);
    EXPECT_EQ(door_state.pcboard_record[110], 0xFF);
    // The word at the last offset is refused as a whole: not even its low byte 0x34, which would
    // still fit, is stored.
    EXPECT_EQ(door_state.pcboard_record[pcboard_record_max - 1], 0);
}

// A users file of three 400-byte records (or 256 for the older layout).
std::string users_file(size_t record_size) {
    std::string bytes;
    const char* cities[] = {"HOMETOWN", "SPRINGFIELD, IL", "                        "};
    for (int i = 0; i < 3; ++i) {
        // The filler is a visible letter, so a read at a wrong offset or with a wrong record size
        // shows up in the city.
        std::string record(record_size, 'x');
        std::string city = cities[i];
        // The field is 24 characters wide and padded with blanks, which the reader has to take off
        // again. The third city is all blanks, and one blank is expected to remain of it.
        city.resize(24, ' ');
        record.replace(25, 24, city);
        // The security levels are 10, 11 and 12 for records 1 to 3, so the level alone tells which
        // record was read.
        record[107] = char(10 + i);
        bytes += record;
    }
    return bytes;
}

struct UsersResult {
    int code;
    std::string city;
    uint8_t security_level;
};

// The record number and the layout flag are set inside the run, because the reader takes both from
// door_state. The results are copied there too, before the program ends.
UsersResult read_users(Scenario& s, uint16_t record_number, Flag old_format, size_t record_size) {
    s.write_file("USERS", users_file(record_size));
    UsersResult result{-1, "", 0};
    s.run([&] {
        door_state.user_record_number = record_number;
        door_state.pcboard_old_format = old_format;
        result.code = read_users_record("C:\\USERS");
        result.city = door_state.caller_city;
        result.security_level = door_state.caller_security_level;
        return 0;
    });
    return result;
}

// Record numbers count from one: record 2 starts at byte 400, or at 256 in the older layout.
// Number 0 gives code 5 and a number past the last record gives 6, both with the city and level
// left empty. The older record also has a value at byte 107, but the reader must not take it for a
// level.
TEST(UsersFile, ReadsTheCallersCityAndSecurityLevel) {
    struct Case {
        uint16_t record;
        Flag old_format;
        size_t size;
        int code;
        const char* city;
        uint8_t security_level;
    };
    const Case cases[] = {
        {2, 0, 400, 0, "SPRINGFIELD, IL", 11},
        {1, 0, 400, 0, "HOMETOWN", 10},
        {3, 0, 400, 0, " ", 12},
        {2, 1, 256, 0, "SPRINGFIELD, IL", 0},  // no security level in the older layout
        {0, 0, 400, 5, "", 0},
        {4, 0, 400, 6, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Scenario s;
        UsersResult r = read_users(s, c.record, c.old_format, c.size);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.city, c.city);
        EXPECT_EQ(r.security_level, c.security_level);
    }
    // With no users file on the drive the answer is code 4, apart from the two codes for a bad
    // record number.
    Scenario none;
    int code = none.run([&] { return read_users_record("C:\\USERS"); });
    EXPECT_EQ(code, 4);
}

TEST(UsersFile, StaysOpenAtTheRecordAndSharedWithTheBoard) {
    Scenario s;
    s.write_file("USERS", users_file(400));
    uint32_t position = 0;
    uint16_t board_open = 0xFFFF;
    s.run([&] {
        door_state.user_record_number = 2;
        // This is an EXPECT and not an ASSERT because a failing ASSERT returns without a value,
        // which a lambda that returns an int cannot do.
        EXPECT_EQ(read_users_record("C:\\USERS"), 0);
        // A move by 0 from the current place changes nothing and reports where the file stands.
        // For record 2 that is 400, the start of the record and not its end, although the record
        // has been read.
        dos::seek(door_state.users_file, 0, dos::SeekFrom::current, position);
        dos::Handle board = dos::no_handle;
        // The board's own open, for reading and writing, is tried while the door's handle is still
        // open; it would fail if the door denied others access.
        board_open = dos::open("C:\\USERS", dos::Access::read_write, dos::Share::deny_none, board);
        return 0;
    });
    EXPECT_EQ(position, 400u);
    EXPECT_EQ(board_open, dos::dos_ok);
}

}  // namespace
