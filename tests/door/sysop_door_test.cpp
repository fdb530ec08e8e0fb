// The sysop console over a whole door run: drop file read by door_init, keys, the PCBoard record handed back by door_exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/lifecycle/door_init.h"
#include "tests/door/sysop_session.h"

namespace sysop_test {
namespace {

using pest_test::Scenario;
namespace key = pest_test::key;

constexpr uint8_t blink_attr = 0xF0;

// A PCBOARD.SYS of the newer layout: JOHN SMITH at 2400 with error
// correction on node 12 and COM1, an hour left, all switches off but the
// display.
std::string pcboard_sys() {
    std::string record(128, ' ');
    auto put = [&](size_t offset, const std::string& text) { record.replace(offset, text.size(), text); };
    auto put_word = [&](size_t offset, unsigned value) {
        record[offset] = char(value & 0xFF);
        record[offset + 1] = char(value >> 8);
    };
    put(0, "-1 0 0 0 -1Y 9600 2400 ");
    put_word(23, 7);
    put(25, "JOHN");
    put_word(54, 0);
    put(56, "13:58");
    put_word(78, 0);
    put(84, "JOHN SMITH");
    put_word(109, 60);
    record[111] = char(12);
    put(112, "23:00 0 0");
    record[125] = char(1);
    return record;
}

std::string line_file(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// DOOR.SYS of 31 lines: the same caller, from TAMPA, security 20.
std::string door_sys() {
    return line_file({"COM1:", "2400", "8", "12", "9600", "Y", "N", "N", "N", "JOHN SMITH", "TAMPA",
                      "813-555-0100", "813-555-0101", "SECRET", "20", "1", "03/14/94", "3600", "60",
                      "GR", "24", "N", "", "", "", "7", "", "", "", "", ""});
}

// door_init with the drop file, the key poll, door_exit; the exit reason,
// or 100 + door_init's failure code.
int run_whole_door(Scenario& s, const char* drop_file, std::vector<uint16_t>& keys,
                   const char* second_argument = "") {
    return s.run([&] {
        char path[64] = {};
        for (int i = 0; drop_file[i] != 0 && i < 63; ++i) path[i] = drop_file[i];
        const int code = door_init(path, second_argument);
        if (code != door_init_ok) return 100 + code;
        poll_keys(keys, {});
        door_exit();
        return int(door_state.exit_reason);
    });
}

TEST(SysopDoor, PcboardSwitchesAndFlagAreHandedBackAtExit) {
    Scenario s;
    s.write_file("PCBOARD.SYS", pcboard_sys());
    std::vector<uint16_t> keys;
    s.wait_for_local_text("ALT-H=Help")
        .then([&] {
            EXPECT_EQ(trimmed(s.local_row(24), 1, 68), "12 (2400E) JOHN SMITH");
            EXPECT_EQ(trimmed(s.local_row(25), 1, 45), "03/15/94");
            EXPECT_EQ(s.local_row(24).substr(68), "14:05 13:58 ");
        })
        .sysop_presses(key::alt_n)
        .sysop_presses(key::f3)
        .sysop_presses(key::f7)
        .wait_for_local_text("(A)(P)")
        .then([&] {
            EXPECT_EQ(s.local_char(24, 74), 'N');
            EXPECT_EQ(s.local_attr(24, 74), blink_attr);
        })
        .sysop_types("q");
    ASSERT_EQ(run_whole_door(s, "C:\\PCBOARD.SYS", keys), 0);
    EXPECT_TRUE(keys.empty());
    const std::string handed_back = s.read_file("PCBOARD.SYS");
    ASSERT_GE(handed_back.size(), 9u);
    EXPECT_EQ(handed_back.substr(0, 9), "-1-1 0-1N");
}

TEST(SysopDoor, DoorSysCallerPageAndKeysForTheApplication) {
    Scenario s;
    s.write_file("DOOR.SYS", door_sys());
    std::vector<uint16_t> keys;
    s.wait_for_local_text("ALT-H=Help")
        .then([&] {
            EXPECT_EQ(trimmed(s.local_row(24), 1, 68), "12 (2400) JOHN SMITH - TAMPA");
            EXPECT_EQ(trimmed(s.local_row(25), 1, 45), "03/15/94  Sec=20");
            // The logon time of a line-oriented drop file is the door's start.
            EXPECT_EQ(s.local_row(24).substr(68), "14:05 14:05 ");
        })
        .sysop_presses(key::f3)
        .sysop_presses(key::alt_n)
        .sysop_presses(key::f8);
    EXPECT_EQ(run_whole_door(s, "C:\\DOOR.SYS", keys), 3);
    EXPECT_EQ(keys, (std::vector<uint16_t>{key::f3, key::alt_n}));
    EXPECT_EQ(s.read_file("DOOR.SYS"), door_sys());
}

TEST(SysopDoor, ThroughFossilThePortPageAndTheCarrierWatchAfterAShell) {
    Scenario s;
    s.caller_on_fossil(0);
    s.write_file("DOOR.SYS", door_sys());
    std::vector<uint16_t> keys;
    s.wait_for_local_text("ALT-H=Help")
        .sysop_presses(key::alt_h)
        .sysop_presses(key::alt_h)
        .wait_for_local_text("DTE Baud")
        .then([&] {
            EXPECT_EQ(trimmed(s.local_row(25), 20, 30), " Uart   : 8250/16450");
            EXPECT_EQ(trimmed(s.local_row(24), 50, 14), " CTS: 1 DCD: 1");
            EXPECT_EQ(trimmed(s.local_row(25), 50, 14).substr(0, 7), " DSR: 1");
        })
        .sysop_presses(key::f5)
        .wait_for_caller_text("Sysop has returned. Thanks for waiting.")
        .drop_carrier();
    EXPECT_EQ(run_whole_door(s, "C:\\DOOR.SYS", keys, "PORT:F:1"), 1);
    EXPECT_LT(s.clock().now(), pest_test::seconds(10));
}

}  // namespace
}  // namespace sysop_test
