// DORINFOx.DEF, CALLINFO.BBS, DOOR.SYS and GENERIC.SYS read into the door state.
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "door/lifecycle/line_drop_files.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/scenario.h"

namespace {

using drop_files::crlf_lines;
using pest_test::Scenario;

// Writes `text` as C:\`name` and reads it as `kind` in a fresh program.
int read_drop_file(Scenario& s, const std::string& name, const std::string& text,
                   DropFileKind kind) {
    s.write_file(name, text);
    // Starts at a value no test here expects, so a run that never reaches the call cannot pass for
    // a success of 0.
    int code = -1;
    std::string path = "C:\\" + name;
    // The reader runs inside the scenario's program; its code leaves through the captured
    // variable, and the fields it filled are read from door_state after the run.
    s.run([&] {
        code = read_line_drop_file(path.c_str(), kind);
        return 0;
    });
    return code;
}

TEST(DoorSys, LongFormFillsEveryFieldItsTableNames) {
    // The logon time checked below is this start's.
    Scenario s({2026, 12, 22, 15, 4, 31, 0, 2});
    ASSERT_EQ(read_drop_file(
                  s, "DOOR.SYS", crlf_lines(drop_files::door_sys_lines()), DropFileKind::door_sys),
              0);
    const DoorState& d = door_state;
    EXPECT_EQ(d.port_number, 1);
    EXPECT_STREQ(d.connect_speed, "19200");
    EXPECT_STREQ(d.node_number, "1");
    EXPECT_STREQ(d.dte_speed, "38400");
    EXPECT_EQ(d.local_display, 1);
    EXPECT_EQ(d.printer_on, 0);
    EXPECT_EQ(d.page_bell, 1);
    EXPECT_EQ(d.caller_alarm, 0);
    EXPECT_STREQ(d.caller_name, "JOHN Q PUBLIC");
    EXPECT_STREQ(d.caller_city, "SPRINGFIELD, IL");
    EXPECT_STREQ(d.caller_security, "100");
    EXPECT_EQ(d.minutes_left_at_start, 60);
    EXPECT_EQ(d.caller_ansi, 1);
    EXPECT_EQ(d.ansi_control, 1);
    EXPECT_EQ(d.user_record_number, 42);
    EXPECT_STREQ(d.event_time, "02:30");
    EXPECT_EQ(d.error_corrected, 1);
    EXPECT_EQ(d.caller_graphics, 1);
    EXPECT_EQ(d.time_adjustment, 15);
    EXPECT_EQ(d.minutes_used_before, 0);
    // The logon time is the door's start, not a time from the file.
    EXPECT_STREQ(d.logon_time, "15:04");
}

TEST(DoorSys, ShortAndOddLengthsReadOnlyTheLinesTheyHave) {
    struct Case {
        int lines;
        const char* event_time;
        Flag error_corrected;
        Flag caller_graphics;
        int16_t time_adjustment;
    };
    const Case cases[] = {
        {52, "02:30", 1, 1, 15},
        {31, "", 0, 0, 0},  // reading stops after line 31
        {40, "02:30", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Each row needs its own scenario: the 52-line row fills the event time and the flags, and
        // the 31-line row expects them blank.
        Scenario s;
        std::string text = crlf_lines(drop_files::door_sys_lines(c.lines));
        ASSERT_EQ(read_drop_file(s, "DOOR.SYS", text, DropFileKind::door_sys), 0);
        EXPECT_STREQ(door_state.caller_name, "JOHN Q PUBLIC");
        EXPECT_EQ(door_state.user_record_number, 42);
        EXPECT_STREQ(door_state.event_time, c.event_time);
        EXPECT_EQ(door_state.error_corrected, c.error_corrected);
        EXPECT_EQ(door_state.caller_graphics, c.caller_graphics);
        EXPECT_EQ(door_state.time_adjustment, c.time_adjustment);
    }
}

TEST(DoorSys, PortZeroIsALocalCallAndSkipsTheSpeedLine) {
    Scenario s;
    std::string text =
        crlf_lines(drop_files::door_sys_lines(52, {{1, "COM0:"}, {2, "LOCALGARBAGE"}}));
    ASSERT_EQ(read_drop_file(s, "DOOR.SYS", text, DropFileKind::door_sys), 0);
    EXPECT_EQ(door_state.port_number, 0);
    EXPECT_STREQ(door_state.connect_speed, "Local");
    EXPECT_STREQ(door_state.caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(door_state.minutes_left_at_start, 60);
}

TEST(DoorSys, GraphicsLineTakesTheSecondCharactersLowestBit) {
    struct Case {
        const char* line;
        uint16_t caller_ansi;
    };
    // Of these only GR turns colour on. A line of one character or none gives 0 rather than making
    // the read fail.
    const Case cases[] = {{"GR", 1}, {"NG", 0}, {"7E", 0}, {"G", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Scenario s;
        std::string text = crlf_lines(drop_files::door_sys_lines(31, {{20, c.line}}));
        ASSERT_EQ(read_drop_file(s, "DOOR.SYS", text, DropFileKind::door_sys), 0);
        EXPECT_EQ(door_state.caller_ansi, c.caller_ansi);
        EXPECT_EQ(door_state.ansi_control, c.caller_ansi);
    }
}

TEST(Dorinfo, FillsItsFieldsAndJoinsTheCallersNames) {
    Scenario s;
    ASSERT_EQ(
        read_drop_file(
            s, "DORINFO1.DEF", crlf_lines(drop_files::dorinfo_lines()), DropFileKind::dorinfo),
        0);
    EXPECT_STREQ(door_state.bbs_name, "THE PEST BOARD");
    EXPECT_EQ(door_state.port_number, 2);
    // The field takes the first five characters of "2400 BAUD,N,8,1", and so ends in the blank
    // that follows a four-digit speed.
    EXPECT_STREQ(door_state.connect_speed, "2400 ");
    EXPECT_STREQ(door_state.caller_name, "JOHN PUBLIC");
    EXPECT_STREQ(door_state.caller_city, "SPRINGFIELD");
    EXPECT_EQ(door_state.caller_ansi, 0);
    EXPECT_EQ(door_state.ansi_control, 0);
    EXPECT_STREQ(door_state.caller_security, "50");
    EXPECT_EQ(door_state.minutes_left_at_start, 45);
    EXPECT_EQ(door_state.local_display, 1);
}

TEST(Dorinfo, NamesGraphicsAndLocalPort) {
    struct Case {
        const char* first;
        const char* last;
        const char* graphics;
        const char* com;
        const char* caller_name;
        uint16_t caller_ansi;
        const char* connect_speed;
    };
    // The first name, a blank and the last name are joined and cut to 25 characters. BARTHOLOMEW
    // and the blank take 12, leaving 13 for FITZWILLIAMSO; a first name of 26 letters loses its
    // own last letter and leaves no room for the blank. An empty last name still leaves the blank,
    // giving "SYSOP ". Graphics codes 0 and 1 give no colour, 2 and 3 do, and port 0 puts Local
    // over the speed.
    const Case cases[] = {
        {"SYSOP", "", "2", "COM1", "SYSOP ", 1, "2400 "},
        {"JOHN", "PUBLIC", "3", "COM0", "JOHN PUBLIC", 1, "Local"},
        {"BARTHOLOMEW",
         "FITZWILLIAMSON-SMYTHE",
         "1",
         "COM2",
         "BARTHOLOMEW FITZWILLIAMSO",
         0,
         "2400 "},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "LAST",
         "0",
         "COM2",
         "ABCDEFGHIJKLMNOPQRSTUVWXY",
         0,
         "2400 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Scenario s;
        std::string text = crlf_lines(
            drop_files::dorinfo_lines({{4, c.com}, {7, c.first}, {8, c.last}, {10, c.graphics}}));
        ASSERT_EQ(read_drop_file(s, "DORINFO1.DEF", text, DropFileKind::dorinfo), 0);
        EXPECT_STREQ(door_state.caller_name, c.caller_name);
        EXPECT_EQ(door_state.caller_ansi, c.caller_ansi);
        EXPECT_STREQ(door_state.connect_speed, c.connect_speed);
    }
}

TEST(Callinfo, FillsItsFieldsForARemoteCall) {
    Scenario s;
    ASSERT_EQ(read_drop_file(s,
                             "CALLINFO.BBS",
                             crlf_lines(drop_files::callinfo_lines()),
                             DropFileKind::callinfo_bbs),
              0);
    // The builder fills unused lines with X, so a text field taken from one of them would show
    // here.
    EXPECT_STREQ(door_state.caller_name, "JOHN Q PUBLIC");
    EXPECT_STREQ(door_state.connect_speed, "19200");
    EXPECT_STREQ(door_state.caller_city, "SPRINGFIELD");
    EXPECT_STREQ(door_state.caller_security, "20");
    EXPECT_EQ(door_state.minutes_left_at_start, 33);
    EXPECT_EQ(door_state.caller_ansi, 1);
    EXPECT_EQ(door_state.ansi_control, 1);
    EXPECT_EQ(door_state.user_record_number, 17);
    EXPECT_EQ(door_state.port_number, 2);
    EXPECT_STREQ(door_state.dte_speed, "38400");
    EXPECT_EQ(door_state.error_corrected, 1);
    EXPECT_STREQ(door_state.node_number, "3");
}

TEST(Callinfo, SpeedCodesColourAndTheLocalLine) {
    struct Case {
        const char* speed_code;
        const char* line_29;
        const char* colour;
        const char* connect_speed;
        uint16_t caller_ansi;
    };
    const Case cases[] = {
        {"0", "REMOTE", "COLOR", "2400", 1},
        {"1", "REMOTE", "MONO", "300", 0},
        {"2", "REMOTE", "C", "1200", 1},
        {"3", "REMOTE", "M", "9600", 0},
        {"4", "REMOTE", "", "19200", 0},
        {"5", "REMOTE", "COLOR", "Local", 1},
        {"4", "LOCAL", "COLOR", "Local", 1},
        {"9", "REMOTE", "COLOR", "", 1},
        {"", "REMOTE", "COLOR", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed_code) + " " + c.line_29);
        Scenario s;
        std::string text = crlf_lines(
            drop_files::callinfo_lines({{2, c.speed_code}, {6, c.colour}, {29, c.line_29}}));
        ASSERT_EQ(read_drop_file(s, "CALLINFO.BBS", text, DropFileKind::callinfo_bbs), 0);
        EXPECT_STREQ(door_state.connect_speed, c.connect_speed);
        EXPECT_EQ(door_state.caller_ansi, c.caller_ansi);
    }
}

TEST(GenericSys, PortZeroIsLocalOtherPortsGiveNoSpeed) {
    struct Case {
        const char* com;
        uint16_t port_number;
        const char* connect_speed;
    };
    // A remote port leaves the speed empty because the file has no speed line, while port 0 needs
    // none to be called Local.
    const Case cases[] = {{"COM0:", 0, "Local"}, {"COM2:", 2, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com);
        Scenario s;
        ASSERT_EQ(
            read_drop_file(
                s, "GENERIC.SYS", crlf_lines({"JOHN", c.com, "25"}), DropFileKind::generic_sys),
            0);
        EXPECT_EQ(door_state.port_number, c.port_number);
        EXPECT_STREQ(door_state.connect_speed, c.connect_speed);
        EXPECT_EQ(door_state.minutes_left_at_start, 25);
        EXPECT_STREQ(door_state.caller_name, "");
        EXPECT_EQ(door_state.use_users_file, 0);
    }
}

TEST(Door32Sys, FillsTheCallerAsDoorSysWould) {
    Scenario s({2026, 12, 22, 15, 4, 31, 0, 2});
    ASSERT_EQ(
        read_drop_file(
            s, "DOOR32.SYS", crlf_lines(drop_files::door32_sys_lines()), DropFileKind::door32_sys),
        0);
    const DoorState& d = door_state;
    EXPECT_EQ(d.comm_type, CommType::socket);
    EXPECT_EQ(d.socket_handle, 3);
    EXPECT_EQ(d.port_number, 0);
    EXPECT_STREQ(d.connect_speed, "38400");
    EXPECT_STREQ(d.dte_speed, "38400");
    EXPECT_EQ(d.user_record_number, 17);
    // The real name, upper-cased as the other drop files give it; not the alias.
    EXPECT_STREQ(d.caller_name, "MARY ROE");
    EXPECT_STREQ(d.caller_security, "30");
    EXPECT_EQ(d.minutes_left_at_start, 45);
    EXPECT_STREQ(d.node_number, "2");
    EXPECT_EQ(d.caller_ansi, 1);
    EXPECT_EQ(d.ansi_control, 1);
    EXPECT_EQ(d.local_display, 1);
    EXPECT_EQ(d.use_users_file, 0);
    EXPECT_STREQ(d.logon_time, "15:04");
}

TEST(Door32Sys, CommTypeAndEmulationDecideTheLineAndColour) {
    struct Case {
        const char* comm_type;
        const char* handle;
        const char* emulation;
        CommType type;
        int port;
        int socket;
        const char* speed;
        int ansi;
    };
    const Case cases[] = {
        {"0", "0", "1", CommType::local, 0, 0, "Local", 1},
        {"1", "2", "0", CommType::serial, 2, 0, "38400", 0},
        {"2", "7", "2", CommType::socket, 0, 7, "38400", 1},  // AVATAR
        {"2", "5", "4", CommType::socket, 0, 5, "38400", 1},  // MaxGraphics
        {"2", "5", "3", CommType::socket, 0, 5, "38400", 1},  // RIP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("comm type ") + c.comm_type + ", emulation " + c.emulation);
        Scenario s;
        std::string text = crlf_lines(
            drop_files::door32_sys_lines({{1, c.comm_type}, {2, c.handle}, {10, c.emulation}}));
        ASSERT_EQ(read_drop_file(s, "DOOR32.SYS", text, DropFileKind::door32_sys), 0);
        EXPECT_EQ(door_state.comm_type, c.type);
        EXPECT_EQ(door_state.port_number, c.port);
        EXPECT_EQ(door_state.socket_handle, c.socket);
        EXPECT_STREQ(door_state.connect_speed, c.speed);
        EXPECT_EQ(door_state.caller_ansi, c.ansi);
    }
}

TEST(Door32Sys, ShortFileReadsItsMissingLinesAsEmpty) {
    Scenario s;
    // Six lines ended by LF alone; the alias, security, minutes, emulation and node are absent.
    // Missing numbers read as 0 and missing text as empty, and the read still returns 0.
    ASSERT_EQ(read_drop_file(
                  s, "DOOR32.SYS", "2\n4\n19200\nBBS\n9\nJohn Doe\n", DropFileKind::door32_sys),
              0);
    EXPECT_STREQ(door_state.caller_name, "JOHN DOE");
    EXPECT_EQ(door_state.socket_handle, 4);
    EXPECT_EQ(door_state.minutes_left_at_start, 0);
    EXPECT_STREQ(door_state.caller_security, "");
}

TEST(SplitLines, EndsLinesAtCrLfCtrlZLfAndLfAloneWithoutAnyCr) {
    struct Case {
        std::string text;
        std::string split;
        uint16_t ends;
    };
    // split_lines works in place: each line end becomes one NUL and the length shrinks. A CR LF B
    // CR LF is 6 bytes and becomes A NUL B NUL, 4 bytes with 2 ends. A Ctrl-Z before LF ends a
    // line as CR does, and a CR or Ctrl-Z as the last byte of the text is dropped without
    // counting. Once a CR occurs anywhere, a lone LF is an ordinary byte.
    const Case cases[] = {
        {"A\r\nB\r\n", std::string("A\0B\0", 4), 2},
        {"A\x1a\nB", std::string("A\0B", 3), 1},
        {"A\r\nB\r", std::string("A\0B", 3), 1},
        {"AB\x1a", "AB", 0},
        // A CR and a lone LF in the same text: both stay in their line.
        {"A\rB\nC\x1a"
         "D",
         "A\rB\nC\x1a"
         "D",
         0},
        {"\r\n\r\n", std::string("\0\0", 2), 2},
        // As Linux boards write them: LF alone, with no CR anywhere.
        {"A\nB\n", std::string("A\0B\0", 4), 2},
        {"A\x1a\nB\nC", std::string("A\0B\0C", 5), 2},
        {"\n", std::string("\0", 1), 1},
        // A stray LF in a CR LF file is a byte of its line.
        {"A\r\n\nB\r\n", std::string("A\0\nB\0", 5), 2},
        {"A\nB\r\nC", std::string("A\nB\0C", 5), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.split);
        // The call overwrites its buffer and changes the length it is given, so each row works on
        // a copy and only the bytes within the new length are compared.
        std::string text = c.text;
        uint16_t length = uint16_t(text.size());
        EXPECT_EQ(split_lines(text.data(), length), c.ends);
        EXPECT_EQ(text.substr(0, length), c.split);
    }
}

TEST(LineDropFile, ReadsOnlyTheFirst4095Bytes) {
    Scenario s;
    // Line 10, the name, lies past the 4095th byte.
    std::string text = crlf_lines(drop_files::door_sys_lines(52, {{3, std::string(4100, '8')}}));
    ASSERT_EQ(read_drop_file(s, "DOOR.SYS", text, DropFileKind::door_sys), 0);
    EXPECT_EQ(door_state.pcboard_record_length, line_drop_file_max);
    EXPECT_STREQ(door_state.connect_speed, "19200");
    EXPECT_STREQ(door_state.caller_name, "");
    EXPECT_EQ(door_state.minutes_left_at_start, 0);
}

TEST(LineDropFile, MissingLinesAndAnUnendedLastLineReadAsEmpty) {
    Scenario s;
    // Three lines, the last without CR LF: line 3 still reads, the rest is empty.
    ASSERT_EQ(read_drop_file(s, "DORINFO1.DEF", "MY BOARD\r\nX\r\nY", DropFileKind::dorinfo), 0);
    EXPECT_STREQ(door_state.bbs_name, "MY BOARD");
    EXPECT_EQ(door_state.port_number, 0);
    EXPECT_STREQ(door_state.connect_speed, "Local");
    // Two empty names are still joined by their blank.
    EXPECT_STREQ(door_state.caller_name, " ");
    EXPECT_EQ(door_state.minutes_left_at_start, 0);
}

// Each line of the file followed by `end`.
std::string lines_ending(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// What a caller's start depends on, as read from one drop file.
struct CallerSeen {
    // Strings of its own, because the next run overwrites door_state before the two readings are
    // compared.
    std::string name;
    int minutes_left;
    int port;
    std::string speed;
    std::string node;
    int ansi;
    bool operator==(const CallerSeen&) const = default;
};

CallerSeen caller_seen() {
    const DoorState& d = door_state;
    return {d.caller_name,
            d.minutes_left_at_start,
            d.port_number,
            d.connect_speed,
            d.node_number,
            d.caller_ansi};
}

TEST(LineDropFile, LinesEndedByLfAloneReadAsWithCrLf) {
    struct Case {
        const char* name;
        DropFileKind kind;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"DOOR.SYS", DropFileKind::door_sys, drop_files::door_sys_lines(31)},
        {"DOOR.SYS", DropFileKind::door_sys, drop_files::door_sys_lines(52)},
        {"DORINFO1.DEF", DropFileKind::dorinfo, drop_files::dorinfo_lines()},
        {"CALLINFO.BBS", DropFileKind::callinfo_bbs, drop_files::callinfo_lines()},
        {"DOOR32.SYS", DropFileKind::door32_sys, drop_files::door32_sys_lines()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.lines.size()) + " lines");
        Scenario crlf;
        ASSERT_EQ(read_drop_file(crlf, c.name, lines_ending(c.lines, "\r\n"), c.kind), 0);
        const CallerSeen with_crlf = caller_seen();
        Scenario lf;
        ASSERT_EQ(read_drop_file(lf, c.name, lines_ending(c.lines, "\n"), c.kind), 0);
        EXPECT_EQ(caller_seen(), with_crlf);
        // Two readings that found nothing would be equal as well, so the first must hold a name
        // and some minutes.
        EXPECT_FALSE(with_crlf.name.empty());
        EXPECT_NE(with_crlf.minutes_left, 0);
    }
}

// A DOS board's file with one stray LF in the caller's city: the LF is a
// byte of line 11, and every later line keeps its number.
TEST(LineDropFile, LoneLfInACrLfFileStaysInItsLine) {
    Scenario s;
    const auto lines = drop_files::door_sys_lines(31, {{11, "SPRINGFIELD\nIL"}});
    ASSERT_EQ(read_drop_file(s, "DOOR.SYS", lines_ending(lines, "\r\n"), DropFileKind::door_sys),
              0);
    EXPECT_STREQ(door_state.caller_name, "JOHN Q PUBLIC");
    EXPECT_STREQ(door_state.caller_city, "SPRINGFIELD\nIL");
    EXPECT_STREQ(door_state.caller_security, "100");
    EXPECT_EQ(door_state.minutes_left_at_start, 60);
}

TEST(LineDropFile, FailureCodes) {
    Scenario s;
    // run hands back the lambda's return value, here the reader's code: 1 when the file is not
    // there, against 2 for one that is there but empty.
    int missing =
        s.run([&] { return read_line_drop_file("C:\\DOOR.SYS", DropFileKind::door_sys); });
    EXPECT_EQ(missing, 1);
    Scenario empty;
    EXPECT_EQ(read_drop_file(empty, "DOOR.SYS", "", DropFileKind::door_sys), 2);
}

}  // namespace
