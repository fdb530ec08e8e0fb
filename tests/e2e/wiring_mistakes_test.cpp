// The mistakes a sysop makes wiring the door into a board: each ends the
// built door at once with one line on standard error that names the
// problem and the fix, on the caller's line too where one is open, and
// with an exit code of its own. And the usage and version texts of both
// programs.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "door_process.h"
#include "tests/door/drop_file_builders.h"
#include "tmux_pane.h"

namespace e2e {
namespace {

struct Mistake {
    const char* name;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string drop_file;  // DOOR.SYS unless it begins with "DOOR32:", then DOOR32.SYS
    std::string config;     // "" keeps pestcfg's; "-" removes it; else its bytes
    int exit_code;
    std::string message;          // standard error, after "pestdoor: " where the host says it
    bool from_the_door;           // the door's own text, without the program's name
    bool caller_on_descriptor_3;  // a caller is on the socket handed over as descriptor 3
};

void PrintTo(const Mistake& mistake, std::ostream* out) { *out << mistake.name; }

class WiringMistake : public testing::TestWithParam<Mistake> {};

TEST_P(WiringMistake, SaysWhatIsWrongAndEndsWithItsCode) {
    const Mistake& m = GetParam();
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bbs_name=The Hive"});
    const std::string door32_mark = "DOOR32:";
    if (m.drop_file.rfind(door32_mark, 0) == 0)
        folder.write("DOOR32.SYS", m.drop_file.substr(door32_mark.size()));
    else
        folder.write("DOOR.SYS", m.drop_file);
    if (m.config == "-")
        ::unlink((folder.path() + "/PEST.CFG").c_str());
    else if (m.config == "0")
        folder.write("PEST.CFG", "");
    else if (!m.config.empty())
        folder.write("PEST.CFG", m.config);
    std::map<std::string, std::string> environment = m.environment;
    environment["PEST_DISPLAY"] = "none";

    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::string line;
    int code = -1;
    std::string notices;
    {
        DoorProcess door(folder, m.arguments, environment, -1, -1, pair[1]);
        ::close(pair[1]);
        code = door.exit_code();
        notices = door.notices();
    }
    Caller caller(pair[0], true);
    caller.hung_up();

    const std::string said = m.from_the_door ? m.message : binary("pestdoor") + ": " + m.message;
    EXPECT_EQ(code, m.exit_code) << notices;
    EXPECT_EQ(notices, said + "\n");
    if (m.caller_on_descriptor_3) {
        EXPECT_EQ(caller.received.substr(caller.received.size() - said.size() - 2), said + "\r\n")
            << caller.received;
    } else {
        EXPECT_EQ(caller.received, "");
    }
}

const std::string door32_on_handle_7 =
    "DOOR32:" + drop_files::crlf_lines(drop_files::door32_sys_lines({{2, "250"}}));
const std::string fix_the_config = "; make it again with pestcfg PEST.CFG create";

INSTANTIATE_TEST_SUITE_P(
    Board, WiringMistake,
    testing::Values(
        Mistake{"ComPortWithoutALine",
                {"PEST.CFG"},
                {},
                door_sys(2),
                "",
                5,
                "the drop file (or PORT) names COM2, but no line is attached to it; set "
                "PEST_COM2 to the caller's line, for instance PEST_COM2=stdio",
                false,
                false},
        // The caller is on COM1's line while the drop file names COM2.
        Mistake{"ComPortOtherThanTheCallers",
                {"PEST.CFG"},
                {{"PEST_COM1", "fd:3,telnet"}},
                door_sys(2),
                "",
                5,
                "the drop file (or PORT) names COM2, but no line is attached to it; set "
                "PEST_COM2 to the caller's line, for instance PEST_COM2=stdio",
                false,
                true},
        // A FOSSIL port that no driver serves: the door's own check finds no
        // driver and says so, as on a PC without one; the host's hint follows.
        Mistake{"FossilPortWithoutALine",
                {"PEST.CFG", "PORT:F:2"},
                {{"PEST_FOSSIL", "1:fd:3,telnet"}},
                door_sys(1),
                "",
                1,
                "Fossil driver not installed\n" + binary("pestdoor") +
                    ": PORT:F:2 names FOSSIL port 2, but no FOSSIL driver serves it; set "
                    "PEST_FOSSIL to serve it, for instance PEST_FOSSIL=2:fd:3,telnet",
                true,
                false},
        Mistake{"FossilWithoutAnyDriver",
                {"PEST.CFG", "PORT:F:1"},
                {},
                door_sys(1),
                "",
                1,
                "Fossil driver not installed\n" + binary("pestdoor") +
                    ": PORT:F:1 names FOSSIL port 1, but no FOSSIL driver serves it; set "
                    "PEST_FOSSIL to serve it, for instance PEST_FOSSIL=1:fd:3,telnet",
                true,
                false},
        Mistake{"Door32HandleThatIsNoSocket",
                {"PEST.CFG", "--drop-file", "DOOR32.SYS"},
                {},
                door32_on_handle_7,
                "",
                5,
                "DOOR32.SYS names socket handle 250, but descriptor 250 is not open; have the "
                "board hand the caller's socket to the door as descriptor 250",
                false,
                false},
        Mistake{"UnknownSetting",
                {"PEST.CFG"},
                {{"PEST_COMI", "stdio"}},
                door_sys(1),
                "",
                4,
                "PEST_COMI is not a setting of the door; expected PEST_COM1 to PEST_COM4, "
                "PEST_FOSSIL, PEST_UART, PEST_DISPLAY, PEST_LOG, PEST_DOOR32 or PEST_DRIVE_A to "
                "PEST_DRIVE_Z",
                false,
                false},
        Mistake{"EmptySetting",
                {"PEST.CFG"},
                {{"PEST_COM1", ""}},
                door_sys(1),
                "",
                4,
                "PEST_COM1 is set but empty; give it a value or leave it out of the environment",
                false,
                false},
        Mistake{"ConfigurationMissing",
                {"PEST.CFG"},
                {{"PEST_COM1", "fd:3,telnet"}},
                door_sys(1),
                "-",
                3,
                "The configuration file PEST.CFG cannot be opened; make it with pestcfg PEST.CFG "
                "create, or name the file the door should read",
                true,
                true},
        Mistake{"ConfigurationEmpty",
                {"PEST.CFG"},
                {{"PEST_COM1", "fd:3,telnet"}},
                door_sys(1),
                "0",
                3,
                "The configuration file PEST.CFG is empty" + fix_the_config,
                true,
                true},
        Mistake{"ConfigurationShort",
                {"PEST.CFG"},
                {},
                door_sys(1),
                std::string("DOOR.SYS", 8),
                3,
                "The configuration file PEST.CFG holds 8 bytes, not 205" + fix_the_config,
                true,
                false},
        Mistake{"LocalCallWithNothingToShowIt",
                {"PEST.CFG"},
                {},
                door_sys(0),
                "",
                6,
                "Local call, but nothing shows the PC's screen: standard output is not a terminal, "
                "or PEST_DISPLAY=none",
                true,
                false},
        Mistake{"NoArguments",
                {},
                {},
                door_sys(1),
                "",
                2,
                "no configuration file named; usage: " + binary("pestdoor") +
                    " [--drop-file PATH] CONFIG [PORT] (--help tells more)",
                false,
                false},
        Mistake{"UnknownOption",
                {"--dropfile=DOOR.SYS", "PEST.CFG"},
                {},
                door_sys(1),
                "",
                2,
                "unknown option --dropfile=DOOR.SYS; usage: " + binary("pestdoor") +
                    " [--drop-file PATH] CONFIG [PORT] (--help tells more)",
                false,
                false}),
    [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

// A program of the build run with `arguments`: its exit code and standard output.
struct Ran {
    int code = -1;
    std::string output;
};

Ran run_program(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        ran.output.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(CommandLine, HelpAndVersionOfBothPrograms) {
    struct Case {
        const char* program;
        const char* option;
        const char* output_begins;
        const char* output_holds;
    };
    const Case cases[] = {
        {"pestdoor", "--help", "Usage: ", "--drop-file PATH"},
        {"pestdoor", "-h", "Usage: ", "PEST_COM1-4"},
        {"pestdoor", "--version", "pestdoor (The Pest List Door) 1.4\n", ""},
        {"pestcfg", "--help", "usage: pestcfg FILE create", "edit_password (at most 8 characters)"},
        {"pestcfg", "-h", "usage: pestcfg FILE create", "bulletin_path"},
        {"pestcfg", "--version", "pestcfg (The Pest List Door) 1.4\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.option);
        Ran ran = run_program(binary(c.program), {c.option});
        EXPECT_EQ(ran.code, 0);
        EXPECT_EQ(ran.output.rfind(c.output_begins, 0), 0u) << ran.output;
        EXPECT_NE(ran.output.find(c.output_holds), std::string::npos) << ran.output;
    }
    // A help option stops the door before anything else: no settings are read.
    EXPECT_EQ(run_program(binary("pestdoor"), {"PEST.CFG", "--help"}).code, 0);
}

// What the door says, and its exit code, started in `folder` by `shell`
// (standard error only; it may not run longer than 20 s).
std::string door_says(const DoorFolder& folder, const std::string& shell) {
    return host_test::run_command("cd " + folder.path() + " && timeout 20 " + shell + " " +
                                  binary("pestdoor") + " PEST.CFG </dev/null 2>&1 >/dev/null; " +
                                  "echo EXIT=$?");
}

// Standard output that is no terminal leaves a local caller nothing to see
// however PEST_DISPLAY is set.
TEST(LocalCall, WithStandardOutputNoTerminalEndsAtOnce) {
    DoorFolder folder({"sysop_name=JOHN DOE"});
    folder.write("DOOR.SYS", door_sys(0));
    EXPECT_EQ(
        door_says(folder, "env -u PEST_DISPLAY"),
        "Local call, but nothing shows the PC's screen: standard output is not a terminal, or "
        "PEST_DISPLAY=none\nEXIT=6\n");
}

// The board runs the door as a user of its own, who may not read a
// configuration that another user made 0600.
TEST(Configuration, ThatTheDoorMayNotReadSaysSo) {
    DoorFolder folder({"sysop_name=JOHN DOE"});
    folder.write("DOOR.SYS", door_sys(1));
    std::string as_another_user;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
        as_another_user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    } else {
        ASSERT_EQ(::chmod((folder.path() + "/PEST.CFG").c_str(), 0), 0);
    }
    EXPECT_EQ(door_says(folder, as_another_user),
              "The configuration file PEST.CFG cannot be opened: the door may not read it; give "
              "the user the door runs as the right to read it\nEXIT=3\n");
}

}  // namespace
}  // namespace e2e
