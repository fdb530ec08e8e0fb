// The sysop console over a whole door run: drop file read by door_init, keys, the PCBoard record handed back by door_exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/lifecycle/door_init.h"
#include "tests/door/drop_file_builders.h"
#include "tests/door/sysop_session.h"

namespace sysop_test {
namespace {

using pest_test::Scenario;
namespace key = pest_test::key;

// Takes a drop file through door_init, the key poll and door_exit, and checks the status rows, the
// exit reason and the file left behind. Each test writes its drop file and queues the sysop's
// script on the Scenario before run_whole_door starts, because the script plays while the door
// polls for keys. The poll ends with the sysop's q, with F8, or when the door itself ends the
// visit through lost carrier or the inactivity limit. The expected exit reasons are 0, 3, 1 and 2
// in that order.
constexpr uint8_t blink_attr = 0xF0;

// door_init with the drop file, the key poll, door_exit; the exit reason,
// or 100 + door_init's failure code.
int run_whole_door(Scenario& s, const char* drop_file, std::vector<uint16_t>& keys,
                   const char* second_argument = "") {
    return s.run([&] {
        char path[64] = {};
        // Copies at most 63 characters into the zeroed 64-byte buffer, so the last byte stays 0
        // and ends the path.
        for (int i = 0; drop_file[i] != 0 && i < 63; ++i) path[i] = drop_file[i];
        const int code = door_init(path, second_argument);
        // Adding 100 keeps a failed start apart from the exit reasons 0 to 3 that the tests
        // expect. door_exit is skipped then.
        if (code != door_init_ok) return 100 + code;
        poll_keys(keys, {});
        door_exit();
        return int(door_state.exit_reason);
    });
}

TEST(SysopDoor, PcboardSwitchesAndFlagAreHandedBackAtExit) {
    Scenario s;
    // JOHN Q PUBLIC at 14400 on node 7; display and page bell on.
    s.write_file("PCBOARD.SYS", drop_files::newer_pcboard().bytes);
    std::vector<uint16_t> keys;
    s.wait_for_local_text("ALT-H=Help")
        .then([&] {
            EXPECT_EQ(trimmed(s.local_row(24), 1, 68), "7 (14400E) JOHN Q PUBLIC");
            EXPECT_EQ(trimmed(s.local_row(25), 1, 45), "03/15/94          (B)");
            EXPECT_EQ(s.local_row(24).substr(68), "14:05 14:50 ");
        })
        .sysop_presses(key::alt_n)
        .sysop_presses(key::f3)
        .sysop_presses(key::f7)
        .wait_for_local_text("(A)(B)(P)")
        .then([&] {
            EXPECT_EQ(s.local_char(24, 74), 'N');
            EXPECT_EQ(s.local_attr(24, 74), blink_attr);
        })
        .sysop_types("q");
    ASSERT_EQ(run_whole_door(s, "C:\\PCBOARD.SYS", keys), 0);
    EXPECT_TRUE(keys.empty());
    const std::string handed_back = s.read_file("PCBOARD.SYS");
    // substr below needs nine bytes to compare, so a shorter file stops the test here.
    ASSERT_GE(handed_back.size(), 9u);
    // Two characters per switch, "-1" meaning on: display, printer, page bell, alarm, then the
    // flag in the ninth byte. Display and page bell were on from the start; the keys added the
    // rest.
    EXPECT_EQ(handed_back.substr(0, 9), "-1-1-1-1N");
}

TEST(SysopDoor, DoorSysCallerPageAndKeysForTheApplication) {
    Scenario s;
    const std::string door_sys = drop_files::crlf_lines(drop_files::door_sys_lines(31));
    s.write_file("DOOR.SYS", door_sys);
    std::vector<uint16_t> keys;
    s.wait_for_local_text("ALT-H=Help")
        .then([&] {
            EXPECT_EQ(trimmed(s.local_row(24), 1, 68), "1 (19200) JOHN Q PUBLIC - SPRINGFIELD, IL");
            EXPECT_EQ(trimmed(s.local_row(25), 1, 45), "03/15/94  Sec=100");
            // The logon time of a line-oriented drop file is the door's start.
            EXPECT_EQ(s.local_row(24).substr(68), "14:05 14:05 ");
        })
        .sysop_presses(key::f3)
        .sysop_presses(key::alt_n)
        .sysop_presses(key::f8);
    // No q is scripted, since F8 ends the poll by itself with reason 3. F3 and Alt-N reach the
    // application here, and DOOR.SYS must come back byte for byte.
    EXPECT_EQ(run_whole_door(s, "C:\\DOOR.SYS", keys), 3);
    EXPECT_EQ(keys, (std::vector<uint16_t>{key::f3, key::alt_n}));
    EXPECT_EQ(s.read_file("DOOR.SYS"), door_sys);
}

TEST(SysopDoor, ThroughFossilThePortPageAndTheCarrierWatchAfterAShell) {
    Scenario s;
    s.caller_on_fossil(0);
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines(31)));
    std::vector<uint16_t> keys;
    s.wait_for_local_text("ALT-H=Help")
        .sysop_presses(key::alt_h)
        .sysop_presses(key::alt_h)
        .wait_for_local_text("DTE Baud")
        .then([&] {
            EXPECT_EQ(trimmed(s.local_row(25), 20, 30), " Uart   : 8250/16450");
            EXPECT_EQ(trimmed(s.local_row(24), 50, 14), " CTS: 1 DCD: 1");
            // Cut to seven characters, so the DTR state after it is left unchecked on this port.
            EXPECT_EQ(trimmed(s.local_row(25), 50, 14).substr(0, 7), " DSR: 1");
        })
        .sysop_presses(key::f5)
        .wait_for_caller_text("Sysop has returned. Thanks for waiting.")
        .drop_carrier();
    EXPECT_EQ(run_whole_door(s, "C:\\DOOR.SYS", keys, "PORT:F:1"), 1);
    // The early end shows that the lost carrier was noticed soon, long before five idle minutes
    // could pass.
    EXPECT_LT(s.clock().now(), pest_test::seconds(10));
}

// The clock tick sleeps through the shell and wakes after it, whatever
// drives the line: the minute refresh comes again, and so does the
// inactivity limit (five idle minutes by default).
TEST(SysopDoor, AfterAShellTheClockTickCountsAgain) {
    struct Case {
        const char* name;
        pest_test::CallerPort port;
        const char* com_line;
        const char* second_argument;
    } cases[] = {
        {"UART", pest_test::CallerPort::com, "COM1:", ""},
        {"FOSSIL", pest_test::CallerPort::fossil, "COM1:", "PORT:F:1"},
        {"local", pest_test::CallerPort::none, "COM0:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        if (c.port == pest_test::CallerPort::fossil) s.caller_on_fossil(0);
        if (c.port == pest_test::CallerPort::none) s.no_caller();
        s.write_file("DOOR.SYS",
                     drop_files::crlf_lines(drop_files::door_sys_lines(31, {{1, c.com_line}})));
        std::vector<uint16_t> keys;
        // After F5 nobody presses a key, so the run can end only through the inactivity limit,
        // reason 2. The return text is awaited on the PC screen because the local case has no
        // caller's screen to read.
        s.wait_for_local_text("ALT-H=Help")
            .sysop_presses(key::f5)
            .wait_for_local_text("Sysop has returned. Thanks for waiting.")
            .wait_until(
                "the minute refresh",
                [&] { return s.local_row(24).substr(68, 5) == "14:06"; },
                pest_test::seconds(70));
        EXPECT_EQ(run_whole_door(s, "C:\\DOOR.SYS", keys, c.second_argument), 2);
        // The lower bound catches a limit that strikes too early, the upper bound a tick that
        // stopped or ran slow after the shell.
        EXPECT_GT(s.clock().now(), pest_test::minutes(5));
        EXPECT_LT(s.clock().now(), pest_test::minutes(6));
    }
}

}  // namespace
}  // namespace sysop_test
