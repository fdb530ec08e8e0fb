// door_init: the drop file's kind by its path, local mode or the port, the clock, the start codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "pc/wiring.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/scenario.h"

namespace {

using drop_files::crlf_lines;
using pest_test::Scenario;

// door_init in a fresh program; door_state is left as it ended.
int start(Scenario& s, const std::string& drop_file_path, const std::string& second_argument = "",
          Flag use_users_file = 0) {
    // Stays -1 if the program ends before door_init returns, which matches none of the codes the
    // tests expect.
    int code = -1;
    s.run([&] {
        std::string path = drop_file_path;
        door_state.use_users_file = use_users_file;
        code = door_init(path.data(), second_argument.c_str());
        return 0;
    });
    return code;
}

// The whole path is searched, so a directory can decide: PCBOARD wins even over DOOR32.SYS as the
// file's name. A directory called DOOR32 does not count, because that kind needs the text with its
// .SYS. The node number is the character after DORINFO, padded to two places, and blank where the
// path ends there.
TEST(DoorInit, RecognisesTheDropFileByTextsAnywhereInItsPath) {
    struct Case {
        const char* path;
        DropFileKind kind;
        const char* node_number;
    };
    const Case cases[] = {
        {"C:\\PCB\\PCBOARD.SYS", DropFileKind::pcboard_sys, "  "},
        {"C:\\PCBOARD\\DOOR.SYS", DropFileKind::pcboard_sys, "  "},
        {"C:\\BBS\\CALLINFO.BBS", DropFileKind::callinfo_bbs, "  "},
        {"C:\\DORINFO1.DEF", DropFileKind::dorinfo, "1 "},
        {"C:\\NODE\\DORINFO7.DEF", DropFileKind::dorinfo, "7 "},
        {"C:\\WC\\DOOR.SYS", DropFileKind::door_sys, "  "},
        {"C:\\MYSTIC\\DOOR32.SYS", DropFileKind::door32_sys, "  "},
        {"C:\\DOOR32\\DOOR.SYS", DropFileKind::door_sys, "  "},
        {"C:\\PCBOARD\\DOOR32.SYS", DropFileKind::pcboard_sys, "  "},
        {"C:\\GENERIC.SYS", DropFileKind::generic_sys, "  "},
        {"C:\\DOOR.TXT", DropFileKind::none, "  "},
        {"C:\\DORINFO", DropFileKind::dorinfo, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Scenario s;
        DropFileKind kind = DropFileKind::none;
        // The call runs inside a program because it also writes door_state.node_number, which is
        // checked after the run along with the kind.
        s.run([&] {
            kind = recognise_drop_file(c.path);
            return 0;
        });
        EXPECT_EQ(kind, c.kind);
        EXPECT_STREQ(door_state.node_number, c.node_number);
    }
}

TEST(DoorInit, UpperCasesThePathAndStillOpensTheSysopsFile) {
    Scenario s;
    // The file has a lower-case name on the host, while the door asks for it in upper case. The
    // name must therefore be matched without regard to case.
    s.write_file("drops/door.sys", crlf_lines(drop_files::door_sys_lines(52, {{1, "COM0:"}})));
    std::string path = "c:\\drops\\door.sys";
    int code = s.run([&] { return door_init(path.data(), ""); });
    EXPECT_EQ(code, 0);
    // The caller's own buffer was changed, so code that needs the path as it was typed has to keep
    // a copy.
    EXPECT_EQ(path, "C:\\DROPS\\DOOR.SYS");
    EXPECT_EQ(door_state.drop_file_kind, DropFileKind::door_sys);
    EXPECT_STREQ(door_state.caller_name, "JOHN Q PUBLIC");
}

TEST(DoorInit, FailureCodesOfTheStart) {
    struct Case {
        const char* what;
        const char* path;
        // A null pointer writes no file and gives code 1, while an empty text writes a file of no
        // bytes and gives code 2.
        const char* text;  // nullptr: no file
        const char* second_argument;
        Flag use_users_file;
        int code;
    };
    const std::string remote_text = crlf_lines(drop_files::door_sys_lines());
    // Points into remote_text, which must therefore outlive the cases.
    const char* remote = remote_text.c_str();
    const Case cases[] = {
        {"no such file", "C:\\DOOR.SYS", nullptr, "", 0, 1},
        {"empty", "C:\\DOOR.SYS", "", "", 0, 2},
        {"unknown kind", "C:\\DROP.TXT", remote, "", 0, 3},
        {"no users file", "C:\\DOOR.SYS", remote, "C:\\USERS", 1, 4},
        {"malformed port", "C:\\DOOR.SYS", remote, "PORT:3F8", 0, 7},
        {"IRQ 9", "C:\\DOOR.SYS", remote, "PORT:3F8:9", 0, 7},
        {"no FOSSIL", "C:\\DOOR.SYS", remote, "PORT:F:1", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        if (c.text != nullptr) s.write_file(std::string(c.path).substr(3), c.text);
        EXPECT_EQ(start(s, c.path, c.second_argument, c.use_users_file), c.code);
    }
}

TEST(DoorInit, ALocalCallNeverLooksAtThePortSpecification) {
    Scenario s;
    s.write_file("DOOR.SYS", crlf_lines(drop_files::door_sys_lines(52, {{1, "COM0:"}})));
    // The same argument ends a remote start with code 7; with COM0: in the drop file it does no
    // harm.
    EXPECT_EQ(start(s, "C:\\DOOR.SYS", "PORT:3F8"), 0);
    EXPECT_EQ(door_state.local_mode, 1);
    EXPECT_EQ(door_state.port_from_command_line, 0);
    // Nothing reached the line of COM1.
    EXPECT_EQ(s.line().received(), "");
}

TEST(DoorInit, StartsARemoteRunOnTheDropFilesPort) {
    // Seconds that are not zero show that start_time takes them from the clock.
    Scenario s({2026, 12, 22, 15, 4, 31, 0, 2});
    s.write_file("DOOR.SYS", crlf_lines(drop_files::door_sys_lines()));
    EXPECT_EQ(start(s, "C:\\DOOR.SYS"), 0);
    EXPECT_EQ(door_state.local_mode, 0);
    EXPECT_EQ(door_state.port_number, 1);
    EXPECT_STREQ(door_state.today_date, "12/22/26");
    // The clock began at 15:04:31 and the start itself took no full second of virtual time.
    EXPECT_STREQ(door_state.start_time, "15:04:31");
    EXPECT_EQ(door_state.current_attr, 7);
    EXPECT_EQ(door_state.status_refresh, 0);
    // The drop file's credit minutes became time_credit.
    EXPECT_EQ(door_state.time_credit, 15);
    // The drop file's credit is not counted as an adjustment made during the run, which begins at
    // 0.
    EXPECT_EQ(door_state.time_adjustment, 0);
    // The caller's first bytes are the new line that ends the start.
    EXPECT_EQ(s.line().received(), "\r\n");
    // The status line stands on the two bottom rows.
    EXPECT_NE(s.local_row(24).find("JOHN Q PUBLIC"), std::string::npos);
}

// The host's side of an inherited socket: handle 3 is the scenario's line.
struct SocketWiring : pc::Wiring {
    // Keeps a plain pointer and does not own the line, so the scenario it comes from has to
    // outlive the wiring.
    explicit SocketWiring(pc::Line* line) : line(line) {}
    pc::Line* open_socket(int handle) override {
        opened.push_back(handle);
        // A null result tells the PC that the handle is no socket. The handle is recorded first,
        // so refused ones show up in `opened` too.
        return handle == 3 ? line : nullptr;
    }
    // Records which handle was left without a line. The tests read it afterwards to see that the
    // failed handle was reported here.
    int unwired(const pc::UnwiredPort& port) override {
        unwired_handles.push_back(port.number);
        return 0;
    }
    pc::Line* line;
    std::vector<int> opened;
    std::vector<int> unwired_handles;
};

TEST(DoorInit, Door32SocketBecomesTheCallersLineWithoutAPortArgument) {
    Scenario s;
    s.no_caller();
    SocketWiring wiring(&s.line());
    // Installed before the run because door_init opens the socket during the start.
    s.machine().set_wiring(&wiring);
    s.write_file("DOOR32.SYS", crlf_lines(drop_files::door32_sys_lines()));
    // A port argument is not looked at: the socket is the line.
    EXPECT_EQ(start(s, "C:\\DOOR32.SYS", "PORT:3F8:4"), 0);
    EXPECT_EQ(wiring.opened, std::vector<int>{3});
    EXPECT_EQ(door_state.local_mode, 0);
    // The socket is served through the FOSSIL side of the serial code and not through UART
    // registers, which is also why a failed open gives code 8.
    EXPECT_EQ(door_state.fossil_mode, 1);
    EXPECT_EQ(door_state.port_from_command_line, 0);
    EXPECT_EQ(s.line().received(), "\r\n");
    EXPECT_NE(s.local_row(24).find("(38400) MARY ROE"), std::string::npos);
    EXPECT_NE(s.local_row(25).find("Sec=30"), std::string::npos);

    // A handle that is no socket, and a PC that knows no inherited sockets,
    // both fail as a missing FOSSIL driver does.
    Scenario other;
    other.no_caller();
    SocketWiring no_socket(&other.line());
    other.machine().set_wiring(&no_socket);
    other.write_file("DOOR32.SYS", crlf_lines(drop_files::door32_sys_lines({{2, "9"}})));
    EXPECT_EQ(start(other, "C:\\DOOR32.SYS"), 8);
    EXPECT_EQ(no_socket.unwired_handles, std::vector<int>{9});

    // No wiring is set here, so the PC has nobody to ask about handle 3.
    Scenario plain;
    plain.no_caller();
    plain.write_file("DOOR32.SYS", crlf_lines(drop_files::door32_sys_lines()));
    EXPECT_EQ(start(plain, "C:\\DOOR32.SYS"), 8);
}

TEST(DoorInit, Door32SerialAndLocalCallsUseTheComPortOrNone) {
    Scenario serial;
    serial.write_file("DOOR32.SYS", crlf_lines(drop_files::door32_sys_lines({{1, "1"}, {2, "1"}})));
    EXPECT_EQ(start(serial, "C:\\DOOR32.SYS"), 0);
    EXPECT_EQ(door_state.local_mode, 0);
    EXPECT_EQ(door_state.fossil_mode, 0);
    EXPECT_EQ(door_state.port_number, 1);
    EXPECT_EQ(serial.line().received(), "\r\n");

    Scenario local;
    local.write_file("DOOR32.SYS", crlf_lines(drop_files::door32_sys_lines({{1, "0"}})));
    EXPECT_EQ(start(local, "C:\\DOOR32.SYS"), 0);
    EXPECT_EQ(door_state.local_mode, 1);
    EXPECT_EQ(local.line().received(), "");
}

TEST(DoorInit, TakesTheCallersCityFromTheUsersFile) {
    Scenario s;
    drop_files::PcboardRecord record = drop_files::newer_pcboard();
    // The word at offset 23 is the caller's record number in the users file, counted from 1.
    record.word(23, 2).text(18, "Local");
    s.write_file("PCBOARD.SYS", record.bytes);
    std::string users(800, ' ');
    // Records are 400 bytes long, so number 2 starts at (2 - 1) * 400 = 400, with the city at 25
    // and the security level at 107 within it. Record 1 is left blank, so reading the wrong one
    // would give no city.
    users.replace(400 + 25, 8, "HOMETOWN");
    users[400 + 107] = char(30);
    s.write_file("USERS", users);
    EXPECT_EQ(start(s, "C:\\PCBOARD.SYS", "C:\\USERS", 1), 0);
    EXPECT_STREQ(door_state.caller_city, "HOMETOWN");
    EXPECT_EQ(door_state.caller_security_level, 30);
    EXPECT_EQ(door_state.local_mode, 1);

    Scenario zero;
    zero.write_file("PCBOARD.SYS", record.word(23, 0).bytes);
    zero.write_file("USERS", users);
    // Number 0 names no record, so the start fails with code 5 even though the users file is
    // there.
    EXPECT_EQ(start(zero, "C:\\PCBOARD.SYS", "C:\\USERS", 1), 5);
}

TEST(DoorInit, EventCutAndOlderLayoutMinutesAtStart) {
    // Newer layout, 60 minutes left, an event at 15:45 that may not slide.
    Scenario newer({2026, 12, 22, 15, 0, 0, 0, 2});
    newer.write_file(
        "PCBOARD.SYS",
        drop_files::newer_pcboard().text(18, "Local").text(112, "15:45").text(117, "-1").bytes);
    EXPECT_EQ(start(newer, "C:\\PCBOARD.SYS"), 0);
    // From 15:00 the 60 minutes would reach 16:00. The event at 15:45 cuts them to 45, and the
    // warning tells of it.
    EXPECT_EQ(door_state.minutes_left_at_start, 45);
    EXPECT_TRUE(newer.local_contains("Warning, Time adjusted due to upcoming event!"));

    // Older layout: 3600 seconds allowed, logged on 20 minutes before the start.
    Scenario older({2026, 12, 22, 15, 5, 0, 0, 2});
    older.write_file("PCBOARD.SYS", drop_files::older_pcboard().text(10, "Loca").bytes);
    EXPECT_EQ(start(older, "C:\\PCBOARD.SYS"), 0);
    // 3600 seconds are 60 minutes, less the 20 already used since the logon. The older layout
    // gives the allowance and not the time left, so the start has to subtract.
    EXPECT_EQ(door_state.minutes_left_at_start, 40);
    EXPECT_EQ(door_state.time_credit, 7);
}

}  // namespace
