// The pestcfg tool as a sysop runs it: the bytes of the record it writes and what it prints.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// `code` is the exit status, or -1 if the command did not end by exiting.
struct ToolRun {
    int code;
    std::string output;  // standard output and error together
};

// Each test gets an empty folder of its own, so PEST.CFG does not exist until the test runs
// create.
class Pestcfg : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so it needs a string it can change;
        // afterwards `pattern` is the folder's real path.
        std::string pattern = (fs::temp_directory_path() / "pestcfg-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        config_ = (folder_ / "PEST.CFG").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The shell splits `arguments`, so a test must put its own quotes round a value with a blank
    // or a backslash. The configuration's path goes first, before the verb.
    ToolRun pestcfg(const std::string& arguments, const std::string& input = "") {
        std::string input_path = (folder_ / "input").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the shell opens it as standard input.
        std::ofstream(input_path) << input;
        std::string command = std::string(PEST_BINARY_DIR) + "/pestcfg '" + config_ + "' " +
                              arguments + " <'" + input_path + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[256];
        size_t n;
        // Read to the end before pclose: closing the pipe early could end the tool while it still
        // prints.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // A file that cannot be opened gives an empty string, so a missing configuration never equals
    // a record of 205 bytes.
    std::string config_bytes() const {
        std::ifstream in(config_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path folder_;
    std::string config_;
};

// 205 bytes with the texts at the record's offsets.
std::string expected_record(const std::string& drop, const std::string& bbs,
                            const std::string& sysop, const std::string& password,
                            const std::string& bulletin) {
    // Zeros fill what the texts leave free. Each replace swaps as many bytes as it puts in, so the
    // size stays 205. The password has bytes 166 to 174, eight characters and a zero, before the
    // bulletin path starts at 175; a longer text here would run into the next field.
    std::string bytes(205, '\0');
    bytes.replace(0, drop.size(), drop);
    bytes.replace(25, bbs.size(), bbs);
    bytes.replace(88, sysop.size(), sysop);
    bytes.replace(166, password.size(), password);
    bytes.replace(175, bulletin.size(), bulletin);
    return bytes;
}

TEST_F(Pestcfg, CreateWritesTheFieldsAtTheirOffsets) {
    // The single quotes keep the shell from reading the backslash and from splitting the names at
    // their blanks.
    ToolRun run = pestcfg("create 'drop_file_path=C:\\DOOR.SYS' 'bbs_name=The Hive' "
                          "'sysop_name=JOHN DOE' edit_password=HIVE bulletin_path=BLT99");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(config_bytes(),
              expected_record("C:\\DOOR.SYS", "The Hive", "JOHN DOE", "HIVE", "BLT99"));
}

// The paths that create needs.
const std::string needed = "drop_file_path=DOOR.SYS bulletin_path=BLT ";

TEST_F(Pestcfg, SetChangesOneFieldAndKeepsTheOthers) {
    // The first name is 17 characters, bytes 69 to 85, and its successor is one. Unless set clears
    // the field, bytes 70 to 85 would still hold the old name and the comparison would fail.
    ASSERT_EQ(pestcfg("create " + needed + "bbs_name=LONGER_BOARD_NAME sysop_name=ME").code, 0);
    EXPECT_EQ(pestcfg("set bbs_name=B").code, 0);
    EXPECT_EQ(config_bytes(), expected_record("DOOR.SYS", "B", "ME", "", "BLT"));
}

TEST_F(Pestcfg, RefusesAValueLongerThanItsField) {
    struct Case {
        const char* assignment;
        const char* message;
    };
    // Each value is one character too long: 9 for 8, 25 for 24 and 26 for 25. This pins the limit
    // itself, and a value cut to fit would show as a changed file.
    const Case cases[] = {
        {"edit_password=123456789", "edit_password holds at most 8 characters"},
        {"drop_file_path=C:\\BBS\\NODE1\\DORINFO1.DEF",
         "drop_file_path holds at most 24 characters"},
        {"sysop_name=ABCDEFGHIJKLMNOPQRSTUVWXYZ", "sysop_name holds at most 25 characters"},
    };
    ASSERT_EQ(pestcfg("create " + needed + "sysop_name=ME").code, 0);
    std::string before = config_bytes();
    for (const Case& c : cases) {
        ToolRun run = pestcfg(std::string("set '") + c.assignment + "'");
        EXPECT_EQ(run.code, 1) << c.assignment;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(config_bytes(), before);
    }
}

TEST_F(Pestcfg, ShowNeverPrintsThePassword) {
    // With no value after the field's name, set takes the password from standard input. It does
    // not create a missing configuration either.
    ASSERT_EQ(pestcfg("set edit_password", "SECRET\n").code, 1);  // no file yet
    ASSERT_EQ(pestcfg("create " + needed + "sysop_name=ME").code, 0);
    EXPECT_NE(pestcfg("show").output.find("edit_password: (none"), std::string::npos);
    ASSERT_EQ(pestcfg("set edit_password", "SECRET\n").code, 0);
    // Proves that the password was stored, without its newline. Otherwise its absence from the
    // output of show below would prove nothing.
    EXPECT_EQ(config_bytes(), expected_record("DOOR.SYS", "", "ME", "SECRET", "BLT"));
    ToolRun shown = pestcfg("show");
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.output.find("SECRET"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("edit_password: (set)"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("sysop_name: ME\n"), std::string::npos) << shown.output;
}

TEST_F(Pestcfg, CreateLeavesAnExistingConfigurationAlone) {
    ASSERT_EQ(pestcfg("create drop_file_path=DOOR.SYS sysop_name=ME bulletin_path=BLT7").code, 0);
    std::string before = config_bytes();
    // This create also lacks both paths it needs, yet the message expected is the one about the
    // existing file.
    ToolRun again = pestcfg("create 'bbs_name=The Hive'");
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.output.find("exists; change it with set"), std::string::npos) << again.output;
    EXPECT_EQ(config_bytes(), before);
}

// A board that runs the door as its own user reads a configuration that the
// sysop made for it and changes as root.
TEST_F(Pestcfg, SetKeepsTheModeAndTheOwner) {
    ASSERT_EQ(pestcfg("create " + needed + "sysop_name=ME").code, 0);
    // Root can give the file to another user, so there a save that left root as owner would be
    // noticed. Any other user may only name himself, which keeps the chown below permitted.
    const uid_t board_user = ::geteuid() == 0 ? 65534 : ::geteuid();
    const gid_t board_group = ::getegid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(config_.c_str(), board_user, board_group), 0);
    ASSERT_EQ(::chmod(config_.c_str(), 0640), 0);
    ASSERT_EQ(pestcfg("set bbs_name=B").code, 0);
    struct stat after = {};
    ASSERT_EQ(::stat(config_.c_str(), &after), 0);
    // The mask drops the file type from st_mode and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, board_user);
    EXPECT_EQ(after.st_gid, board_group);
    EXPECT_EQ(config_bytes(), expected_record("DOOR.SYS", "B", "ME", "", "BLT"));
}

TEST_F(Pestcfg, CreateRefusesAConfigurationWithoutThePathsTheDoorNeeds) {
    struct Case {
        const char* settings;
        const char* message;
    };
    // The first case leaves a path out and the second gives it empty: both count as missing.
    const Case cases[] = {
        {"bulletin_path=BLT sysop_name=ME",
         "pestcfg: drop_file_path is needed (the drop file the door reads when the board names "
         "none on its command line); give drop_file_path=PATH\n"},
        {"drop_file_path=DOOR.SYS bulletin_path= sysop_name=ME",
         "pestcfg: bulletin_path is needed (where the door writes its bulletins when a caller "
         "quits); give bulletin_path=PATH\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = pestcfg(std::string("create ") + c.settings);
        EXPECT_EQ(run.code, 1) << c.settings;
        // The whole output is compared, standard output and error together, so the tool may print
        // nothing besides this message.
        EXPECT_EQ(run.output, c.message);
        EXPECT_FALSE(fs::exists(config_)) << c.settings;
    }
}

// What the terminal shows while the password is typed at it.
TEST_F(Pestcfg, APasswordTypedAtATerminalIsNotShown) {
    ASSERT_EQ(pestcfg("create " + needed + "sysop_name=ME").code, 0);
    // `sysop` is the end the test types at and reads the screen from; `tool_side` is the terminal
    // the tool sees.
    int sysop = -1;
    int tool_side = -1;
    ASSERT_EQ(::openpty(&sysop, &tool_side, nullptr, nullptr, nullptr), 0);
    std::string program = std::string(PEST_BINARY_DIR) + "/pestcfg";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child starts a session without a controlling terminal, so the tool has only the
    // pseudo-terminal on its three standard descriptors. Exit code 127 means that the tool could
    // not be started.
    if (child == 0) {
        ::setsid();
        ::dup2(tool_side, 0);
        ::dup2(tool_side, 1);
        ::dup2(tool_side, 2);
        ::execl(program.c_str(), "pestcfg", config_.c_str(), "set", "edit_password", nullptr);
        ::_exit(127);
    }

    // What the terminal shows, until `wanted` appears or nothing more comes
    // within `wait_ms`.
    std::string screen;
    // The wait starts anew at each poll, so `wait_ms` limits the silence between two pieces of
    // output, not the whole time. Output gathers in `screen` across calls; an empty `wanted` reads
    // on until nothing is ready.
    auto read_until = [&](const std::string& wanted, int wait_ms) {
        while (wanted.empty() || screen.find(wanted) == std::string::npos) {
            pollfd ready{sysop, POLLIN, 0};
            if (::poll(&ready, 1, wait_ms) <= 0) return;
            char buffer[256];
            ssize_t n = ::read(sysop, buffer, sizeof buffer);
            if (n <= 0) return;
            screen.append(buffer, size_t(n));
        }
    };
    // Typing must wait for the prompt: the terminal itself echoes whatever arrives before the tool
    // has turned echo off.
    read_until("edit_password: ", 10000);
    ASSERT_NE(screen.find("edit_password: "), std::string::npos) << screen;
    ASSERT_EQ(::write(sysop, "Hive42\n", 7), 7);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    read_until("", 0);  // the tool has ended: what it left is there

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    EXPECT_EQ(screen.find("Hive42"), std::string::npos) << screen;
    termios after{};
    // The test kept its own descriptor of the terminal, so the settings can still be read after
    // the tool has ended.
    ASSERT_EQ(::tcgetattr(tool_side, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "the terminal is left without echo";
    ::close(sysop);
    ::close(tool_side);
    EXPECT_EQ(config_bytes(), expected_record("DOOR.SYS", "", "ME", "Hive42", "BLT"));
}

}  // namespace
