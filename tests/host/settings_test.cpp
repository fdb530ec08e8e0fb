// Reading the settings: line specifications, ports, UARTs, drives, messages.
#include "host/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace host;

// Checks how the text of the door's settings becomes line, port, UART, drive and log settings, or
// is refused with a set message. Environment stands in for the process environment: a test fills
// its map and hands lookup() to read_settings, which gives either the settings or nothing and an
// error text. The grammar of a single line is tested directly through parse_line_setting, and the
// spelling of names through check_setting_names, which takes whole NAME=value strings instead of a
// lookup. The function from lookup() refers back to its Environment, so the Environment must
// outlive it.
struct Environment {
    std::map<std::string, std::string> values;
    SettingLookup lookup() const {
        // Captures the object, not a copy of the map, so values set after lookup() was called are
        // seen too.
        return [this](const char* name) -> const char* {
            auto it = values.find(name);
            // A name that is absent gives nullptr, while one set to nothing gives a pointer to an
            // empty string, so the reader can tell the two apart. The pointer refers to text
            // inside the map and holds only until that entry is changed or removed.
            return it == values.end() ? nullptr : it->second.c_str();
        };
    }
};

TEST(Settings, LineSpecificationsAreRead) {
    struct Case {
        const char* text;
        LineKind kind;
        std::string host;
        int port;
        // -1 stands for no descriptor, because 0 is a valid one, as the row "fd:0,telnet" shows.
        int fd;
        std::string path;
        bool telnet, clocal;
    };
    // The brackets in "listen:[::1]:2323,raw" keep the colons of the address apart from the one
    // before the port; the host is stored as ::1 without them, and raw turns off the telnet that
    // listen would otherwise have.
    const Case cases[] = {
        {"stdio", LineKind::stdio, "", 0, -1, "", false, false},
        {"listen:2323", LineKind::listen, "127.0.0.1", 2323, -1, "", true, false},
        {"listen:0.0.0.0:23", LineKind::listen, "0.0.0.0", 23, -1, "", true, false},
        {"listen:[::1]:2323,raw", LineKind::listen, "::1", 2323, -1, "", false, false},
        {"listen:0", LineKind::listen, "127.0.0.1", 0, -1, "", true, false},
        {"connect:bbs.example.org:7000",
         LineKind::connect,
         "bbs.example.org",
         7000,
         -1,
         "",
         false,
         false},
        {"connect:10.0.0.2:23,telnet", LineKind::connect, "10.0.0.2", 23, -1, "", true, false},
        {"fd:3", LineKind::fd, "", 0, 3, "", false, false},
        {"fd:0,telnet", LineKind::fd, "", 0, 0, "", true, false},
        {"tty:/dev/ttyS0", LineKind::tty, "", 0, -1, "/dev/ttyS0", false, false},
        {"tty:/dev/ttyUSB1,clocal", LineKind::tty, "", 0, -1, "/dev/ttyUSB1", false, true},
    };
    for (const Case& c : cases) {
        std::string error;
        auto line = parse_line_setting("PEST_COM1", c.text, error);
        // An assertion rather than an expectation, since the lines below dereference the result; a
        // refused row ends the whole test here.
        ASSERT_TRUE(line) << c.text << ": " << error;
        EXPECT_EQ(line->kind, c.kind) << c.text;
        EXPECT_EQ(line->host, c.host) << c.text;
        EXPECT_EQ(line->port, c.port) << c.text;
        EXPECT_EQ(line->fd, c.fd) << c.text;
        EXPECT_EQ(line->path, c.path) << c.text;
        EXPECT_EQ(line->telnet, c.telnet) << c.text;
        EXPECT_EQ(line->clocal, c.clocal) << c.text;
    }
}

// The terminal words can follow any kind of line and leave telnet as the kind or another option
// set it: "listen:2323,utf8" still speaks telnet, and "stdio,utf8" still does not. Without such a
// word the terminal is standard.
TEST(Settings, EveryLineTakesTheCallersTerminal) {
    struct Case {
        const char* text;
        TerminalSetting terminal;
        bool telnet;
    };
    const Case cases[] = {
        {"listen:2323", TerminalSetting::standard, true},
        {"listen:2323,utf8", TerminalSetting::utf8, true},
        {"listen:2323,raw,auto", TerminalSetting::automatic, false},
        {"fd:3,telnet,cp437", TerminalSetting::cp437, true},
        {"stdio,utf8", TerminalSetting::utf8, false},
        {"tty:/dev/ttyS0,clocal,cp437", TerminalSetting::cp437, false},
        {"connect:10.0.0.2:23,auto,utf8", TerminalSetting::utf8, false},  // the last one counts
    };
    for (const Case& c : cases) {
        std::string error;
        auto line = parse_line_setting("PEST_COM1", c.text, error);
        ASSERT_TRUE(line) << c.text << ": " << error;
        EXPECT_EQ(line->terminal, c.terminal) << c.text;
        EXPECT_EQ(line->telnet, c.telnet) << c.text;
    }
}

TEST(Settings, MalformedSettingsAreRefusedByName) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    // The options a message offers depend on the kind of line: stdio takes only the terminal
    // words, tty adds clocal, and fd adds telnet and raw. PEST_DOOR32 takes options alone, so in
    // "fd:3,raw" the first word is already refused as an unknown option.
    const Case cases[] = {
        {"PEST_COM2",
         "serial",
         "PEST_COM2: \"serial\" is not a line; expected stdio, listen:[HOST:]PORT, "
         "connect:HOST:PORT, fd:N or tty:PATH[,clocal]"},
        {"PEST_COM1",
         "listen:70000",
         "PEST_COM1: \"70000\" is not a TCP port; expected a number from 1 to 65535"},
        {"PEST_COM1",
         "listen:",
         "PEST_COM1: \"\" is not a TCP port; expected a number from 1 to 65535"},
        {"PEST_COM1", "connect:2323", "PEST_COM1: \"2323\" is not an address; expected HOST:PORT"},
        {"PEST_COM1",
         "connect:host:0",
         "PEST_COM1: \"0\" is not a TCP port; expected a number from 1 to 65535"},
        {"PEST_COM1", "connect::23", "PEST_COM1: the host before \"23\" is empty"},
        {"PEST_COM3",
         "fd:x",
         "PEST_COM3: \"x\" is not a descriptor number; expected fd:N with N from 0 up"},
        {"PEST_COM1",
         "stdio,telnet",
         "PEST_COM1: unknown option \"telnet\"; expected cp437, utf8 or auto"},
        {"PEST_COM1",
         "tty:/dev/ttyS0,telnet",
         "PEST_COM1: unknown option \"telnet\"; expected clocal, cp437, utf8 or auto"},
        {"PEST_COM1",
         "fd:4,clocal",
         "PEST_COM1: unknown option \"clocal\"; expected telnet, raw, cp437, utf8 or auto"},
        {"PEST_DOOR32",
         "ssh",
         "PEST_DOOR32: unknown option \"ssh\"; expected telnet, raw, cp437, utf8 or auto"},
        {"PEST_DOOR32",
         "fd:3,raw",
         "PEST_DOOR32: unknown option \"fd:3\"; expected telnet, raw, cp437, utf8 or auto"},
        {"PEST_COM4",
         "tty:",
         "PEST_COM4: \"tty:\" is not a line; expected stdio, listen:[HOST:]PORT, "
         "connect:HOST:PORT, fd:N or tty:PATH[,clocal]"},
        {"PEST_FOSSIL",
         "stdio",
         "PEST_FOSSIL: \"stdio\" is not a FOSSIL port; expected N:LINE with N from 1 to 9"},
        {"PEST_FOSSIL",
         "0:stdio",
         "PEST_FOSSIL: \"0:stdio\" is not a FOSSIL port; expected N:LINE with N from 1 to 9"},
        {"PEST_FOSSIL", "1:stdio;1:listen:23", "PEST_FOSSIL: FOSSIL port 1 is named twice"},
        {"PEST_UART",
         "2E8:5",
         "PEST_UART: \"2E8:5\" is not a UART; expected BASE:IRQ:LINE, as in 2E8:5:stdio"},
        {"PEST_UART",
         "2G8:5:stdio",
         "PEST_UART: \"2G8\" is not a port address; expected 1 to 4 hexadecimal digits"},
        {"PEST_UART", "2E8:9:stdio", "PEST_UART: \"9\" is not a free IRQ; expected 2 to 7"},
        {"PEST_UART", "2E8:1:stdio", "PEST_UART: \"1\" is not a free IRQ; expected 2 to 7"},
        {"PEST_DISPLAY",
         "vga",
         "PEST_DISPLAY: \"vga\" is not a display; expected terminal or none"},
        {"PEST_DRIVE_D",
         "/no/such/folder",
         "PEST_DRIVE_D: \"/no/such/folder\" is not a folder; "
         "expected the path of an existing folder"},
    };
    for (const Case& c : cases) {
        // A fresh environment for each row, so a bad value from an earlier row cannot cause the
        // refusal expected of a later one.
        Environment environment;
        environment.values[c.name] = c.value;
        std::string error;
        EXPECT_FALSE(read_settings(environment.lookup(), error)) << c.name << "=" << c.value;
        // The whole text is compared, so any change to the wording of a message, or to the lists
        // of options in it, must be made here as well.
        EXPECT_EQ(error, c.message);
    }
}

// A UART takes eight ports from its base, and two ranges may touch but not overlap. A base of 3FC
// covers 3FC to 403 and so meets COM1 at 3F8 to 3FF, while 400 to 407 and 408 to 40F lie side by
// side and are accepted.
TEST(Settings, UartsThatShareTheirPortsAreRefused) {
    struct Case {
        const char* com1;  // PEST_COM1, or nullptr
        const char* uarts;
        const char* message;  // nullptr: accepted
    };
    const Case cases[] = {
        {"listen:0",
         "3F8:4:listen:0",
         "PEST_UART: \"3F8\" shares its ports with COM1 (3F8h); expected a base whose eight ports "
         "no other UART uses"},
        {"listen:0",
         "3FC:5:listen:0",
         "PEST_UART: \"3FC\" shares its ports with COM1 (3F8h); expected a base whose eight ports "
         "no other UART uses"},
        {nullptr,
         "2A0:5:listen:0;2A0:7:listen:0",
         "PEST_UART: \"2A0\" shares its ports with the UART at 2A0h; expected a base whose eight "
         "ports no other UART "
         "uses"},
        {nullptr, "2E8:5:listen:0", nullptr},  // COM4 has no line: the extra UART takes its place
        {"listen:0",
         "400:5:listen:0;408:7:listen:0",
         nullptr},  // next to each other, not overlapping
    };
    for (const Case& c : cases) {
        Environment environment;
        // A null com1 must leave the name out of the map: a std::string cannot be made from a null
        // pointer, and COM1 claims its ports only when it has a line.
        if (c.com1) environment.values["PEST_COM1"] = c.com1;
        environment.values["PEST_UART"] = c.uarts;
        std::string error;
        auto settings = read_settings(environment.lookup(), error);
        if (c.message) {
            EXPECT_FALSE(settings) << c.uarts;
            EXPECT_EQ(error, c.message);
        } else {
            EXPECT_TRUE(settings) << c.uarts << ": " << error;
        }
    }
}

// The two uses of stdio stand in different settings, a COM port and a FOSSIL port, so this
// conflict shows only when the settings are compared with each other.
TEST(Settings, StdioCarriesOneCallerOnly) {
    Environment environment;
    environment.values = {{"PEST_COM1", "stdio"}, {"PEST_FOSSIL", "2:stdio"}};
    std::string error;
    EXPECT_FALSE(read_settings(environment.lookup(), error));
    EXPECT_NE(error.find("stdio is named for more than one port"), std::string::npos) << error;
}

TEST(Settings, EverySettingTogether) {
    Environment environment;
    // Semicolons separate the entries, and only the leading fields are split off before the rest
    // is read as a line: "0x3220:7:listen:2424,raw" is base 3220h, IRQ 7 and the line
    // "listen:2424,raw". The base may be written with or without 0x. The empty PEST_COM2 counts as
    // not set here; refusing empty values is left to check_setting_names.
    environment.values = {
        {"PEST_COM1", "listen:2323"},
        {"PEST_COM2", ""},
        {"PEST_COM3", "tty:/dev/ttyS2,clocal"},
        {"PEST_FOSSIL", "1:fd:5;2:stdio"},
        {"PEST_UART", "2E8:5:connect:localhost:9000;0x3220:7:listen:2424,raw"},
        {"PEST_DISPLAY", "none"},
        {"PEST_DRIVE_D", "/tmp"},
    };
    std::string error;
    auto settings = read_settings(environment.lookup(), error);
    ASSERT_TRUE(settings) << error;
    // Only ports that have a line are listed, so the position in the list is not the port number:
    // com[1] is COM3. The size is asserted first because indexing past the end would be undefined.
    ASSERT_EQ(settings->com.size(), 2u);
    EXPECT_EQ(settings->com[0].number, 1);
    EXPECT_EQ(settings->com[0].line.kind, LineKind::listen);
    EXPECT_EQ(settings->com[1].number, 3);
    EXPECT_TRUE(settings->com[1].line.clocal);
    ASSERT_EQ(settings->fossil.size(), 2u);
    EXPECT_EQ(settings->fossil[0].port, 1);
    EXPECT_EQ(settings->fossil[0].line.fd, 5);
    EXPECT_EQ(settings->fossil[1].line.kind, LineKind::stdio);
    ASSERT_EQ(settings->uarts.size(), 2u);
    EXPECT_EQ(settings->uarts[0].base, 0x2E8);
    EXPECT_EQ(settings->uarts[0].irq, 5);
    EXPECT_EQ(settings->uarts[0].line.host, "localhost");
    EXPECT_EQ(settings->uarts[1].base, 0x3220);
    EXPECT_FALSE(settings->uarts[1].line.telnet);
    EXPECT_EQ(settings->display, Display::none);
    // One drive was set but two are listed: the default C comes after the D that was named.
    ASSERT_EQ(settings->drives.size(), 2u);
    EXPECT_EQ(settings->drives[0].letter, 'D');
    EXPECT_EQ(settings->drives[0].folder, "/tmp");
    EXPECT_EQ(settings->drives[1].letter, 'C');  // the current folder, when not set
}

// With an empty map the lookup answers nullptr for every name, so what is checked here are the
// defaults alone: no COM lines, the terminal display and drive C.
TEST(Settings, NothingSetIsAValidStart) {
    Environment environment;
    std::string error;
    auto settings = read_settings(environment.lookup(), error);
    ASSERT_TRUE(settings) << error;
    EXPECT_TRUE(settings->com.empty());
    EXPECT_EQ(settings->display, Display::terminal);
    ASSERT_EQ(settings->drives.size(), 1u);
    EXPECT_EQ(settings->drives[0].letter, 'C');
}

// The DOOR32.SYS socket speaks telnet unless the board relays raw bytes;
// the caller's terminal may be set as on any line.
TEST(Settings, Door32SocketIsTelnetUnlessSetRaw) {
    struct Case {
        const char* value;  // nullptr: not set
        bool telnet;
        TerminalSetting terminal;
    };
    const Case cases[] = {
        {nullptr, true, TerminalSetting::standard},
        {"telnet", true, TerminalSetting::standard},
        {"raw", false, TerminalSetting::standard},
        {"raw,utf8", false, TerminalSetting::utf8},
        {"telnet,cp437", true, TerminalSetting::cp437},
    };
    for (const Case& c : cases) {
        // The trace needs real text, so the row with a null value gets a label of its own.
        SCOPED_TRACE(c.value ? c.value : "not set");
        Environment environment;
        if (c.value) environment.values["PEST_DOOR32"] = c.value;
        std::string error;
        auto settings = read_settings(environment.lookup(), error);
        ASSERT_TRUE(settings) << error;
        // The kind is fd even when PEST_DOOR32 is not set, since its value carries options and
        // never names a line.
        EXPECT_EQ(settings->door32.kind, LineKind::fd);
        EXPECT_EQ(settings->door32.telnet, c.telnet);
        EXPECT_EQ(settings->door32.terminal, c.terminal);
    }
}

// A lookup can only answer for names it is asked about, so a misspelt one such as PEST_COMI would
// go unnoticed by read_settings. This check goes through the environment's own entries instead.
TEST(Settings, NamesOfTheEnvironmentThatAreNoSettingOrEmptyAreRefused) {
    struct Case {
        std::vector<std::string> environment;
        const char* message;  // "" when accepted
    };
    // Entries without the PEST_ prefix are passed over, PESTER among them. Beyond being non-empty,
    // values are not judged: the first row names stdio for two ports and is still accepted.
    // PEST_COM5 and PEST_DRIVE_CD show that the number and the single drive letter are part of the
    // name.
    const Case cases[] = {
        {{"HOME=/root",
          "PEST_COM1=stdio",
          "PEST_DRIVE_D=/tmp",
          "PEST_LOG=/tmp/pest.log",
          "PEST_DISPLAY=none",
          "PEST_FOSSIL=1:fd:3",
          "PEST_UART=2E8:5:stdio",
          "PEST_DOOR32=raw",
          "PESTER=1"},
         ""},
        {{"PATH=/bin", "PEST_COMI=stdio"},
         "PEST_COMI is not a setting of the door; expected PEST_COM1 to PEST_COM4, PEST_FOSSIL, "
         "PEST_UART, PEST_DISPLAY, PEST_LOG, PEST_DOOR32 or PEST_DRIVE_A to PEST_DRIVE_Z"},
        {{"PEST_COM5=stdio"},
         "PEST_COM5 is not a setting of the door; expected PEST_COM1 to "
         "PEST_COM4, PEST_FOSSIL, PEST_UART, PEST_DISPLAY, PEST_LOG, PEST_DOOR32 or "
         "PEST_DRIVE_A to PEST_DRIVE_Z"},
        {{"PEST_DRIVE_CD=/tmp"},
         "PEST_DRIVE_CD is not a setting of the door; expected PEST_COM1 "
         "to PEST_COM4, PEST_FOSSIL, PEST_UART, PEST_DISPLAY, PEST_LOG, PEST_DOOR32 or "
         "PEST_DRIVE_A to PEST_DRIVE_Z"},
        {{"PEST_COM2="},
         "PEST_COM2 is set but empty; give it a value or leave it out of the environment"},
        {{"PEST_DISPLAY="},
         "PEST_DISPLAY is set but empty; give it a value or leave it out of the environment"},
    };
    for (const Case& c : cases) {
        std::string error;
        // An empty message marks a row that must be accepted, so the comparison yields the
        // expected result, and the next line then also requires that no error text was left.
        EXPECT_EQ(check_setting_names(c.environment, error), *c.message == '\0') << c.message;
        EXPECT_EQ(error, c.message);
    }
}

TEST(Settings, TheLogMustBeAFileTheDoorMayWrite) {
    const std::string folder = ::testing::TempDir();
    Environment environment;
    environment.values["PEST_LOG"] = folder + "/pest-settings-test.log";
    std::string error;
    auto settings = read_settings(environment.lookup(), error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->log_path, folder + "/pest-settings-test.log");
    // Clears away the log in case reading the settings created it; the result is ignored, so a
    // file that is not there does no harm.
    std::remove((folder + "/pest-settings-test.log").c_str());

    // Replaces the earlier value in the same map and reuses the error string, which must now hold
    // the new message. The missing folder makes the path impossible to open, and the system's own
    // reason appears in the text.
    environment.values["PEST_LOG"] = folder + "/no such folder/pest.log";
    EXPECT_FALSE(read_settings(environment.lookup(), error));
    EXPECT_EQ(error,
              "PEST_LOG: \"" + folder +
                  "/no such folder/pest.log\" cannot be written (No such file or "
                  "directory); expected a file in an existing folder that the door may "
                  "write");
}

}  // namespace
