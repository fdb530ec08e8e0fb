// DOS exec of a host program: exit code, hooks around it, words passed as they are.
#include "pc/dos_exec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/dos.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Runs small shell scripts through run_host_program and checks the exit code, the DOS error, the
// hook calls and what the child was given. The fixture writes each script into a temporary folder;
// a script with something to report leaves it in a file beside itself, which the test reads after
// the call. The hooks append to one string, so a missing, repeated or misplaced call shows as a
// wrong text.
struct RecordingHooks final : ExecHooks {
    std::string log;
    void before_exec() override { log += "before "; }
    void after_exec() override { log += "after"; }
};

struct DosExecFixture : ::testing::Test {
    fs::path folder;

    DosExecFixture() {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // Xs.
        char pattern[] = "/tmp/pest-exec-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    ~DosExecFixture() override { fs::remove_all(folder); }

    std::string script(const std::string& name, const std::string& body) {
        const fs::path path = folder / name;
        // The temporary stream closes at the end of the statement, so the script is complete, and
        // no longer open for writing, when it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    std::string contents(const std::string& name) {
        std::ifstream in(folder / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(DosExecFixture, ReturnsTheExitCodeBetweenTheHooks) {
    // A child ended by a signal gives 128 plus the signal's number: 143 for TERM.
    struct Case {
        const char* body;
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -TERM $$", 128 + 15}};
    for (const Case& c : cases) {
        RecordingHooks hooks;
        // Starts at a wrong value, so the check below proves that success sets it too.
        uint16_t error = 99;
        EXPECT_EQ(run_host_program(script("p.sh", c.body).c_str(), "", &hooks, error), c.code)
            << c.body;
        EXPECT_EQ(error, dos::dos_ok);
        EXPECT_EQ(hooks.log, "before after");
    }
}

TEST_F(DosExecFixture, ArgumentsAreWordsNeverShellText) {
    const std::string program =
        script("args.sh", "printf '%s|' \"$#\" \"$@\" > \"$(dirname \"$0\")/out\"");
    uint16_t error = 0;
    // Spaces part the tail into two words, and extra ones make no empty words. A shell would have
    // run the touch.
    EXPECT_EQ(
        run_host_program(program.c_str(), "  one;touch$IFS\"pwned\"  `two`   ", nullptr, error), 0);
    EXPECT_EQ(contents("out"), "2|one;touch$IFS\"pwned\"|`two`|");
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    // The current folder is checked as well, as a relative name would be created there.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(DosExecFixture, ChildGetsTheTerminalOrNothingAndNoneOfTheDoorsDescriptors) {
    const int door_file = ::open("/dev/zero", O_RDONLY);  // inheritable on purpose
    // Below 3 are the standard descriptors, which the child does get.
    ASSERT_GE(door_file, 3);
    const std::string program =
        script("fds.sh",
               "out=\"$(dirname \"$0\")/out\"\n"
               "[ -e /proc/$$/fd/$1 ] && echo inherited > \"$out\" || echo closed > \"$out\"\n"
               "readlink /proc/$$/fd/0 >> \"$out\"");
    uint16_t error = 0;
    EXPECT_EQ(run_host_program(program.c_str(), std::to_string(door_file).c_str(), nullptr, error),
              0);
    ::close(door_file);
    const std::string out = contents("out");
    EXPECT_EQ(out.substr(0, 7), "closed\n");
    const std::string input = out.substr(7);
    // Which of them it is depends on whether the test itself runs on a terminal.
    EXPECT_TRUE(input == "/dev/null\n" || input.rfind("/dev/pts/", 0) == 0 ||
                input.rfind("/dev/tty", 0) == 0)
        << input;
}

TEST_F(DosExecFixture, ProgramThatCannotStartReportsAnErrorAfterTheHooks) {
    const fs::path not_executable = folder / "plain.txt";
    std::ofstream(not_executable) << "text";
    struct Case {
        std::string program;
        uint16_t error;
    } cases[] = {
        {(folder / "missing").string(), dos::dos_file_not_found},
        {"no-such-program-on-path", dos::dos_file_not_found},
        {"", dos::dos_file_not_found},
        {not_executable.string(), dos::dos_access_denied},
    };
    for (const Case& c : cases) {
        RecordingHooks hooks;
        uint16_t error = 0;
        EXPECT_EQ(run_host_program(c.program.c_str(), "", &hooks, error), -1) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
        // An empty name is refused before any hook runs; the other failures come between the two.
        EXPECT_EQ(hooks.log, c.program.empty() ? "" : "before after") << c.program;
    }
}

}  // namespace
}  // namespace pc
