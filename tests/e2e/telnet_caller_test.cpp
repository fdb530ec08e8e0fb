// The built door program end to end: a telnet caller over loopback adds a record and quits.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "tests/host/line_pump.h"
#include "tests/scenarios/door_visit.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/loopback.h"

namespace pest_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint8_t iac = 255, sb = 250, se = 240;
// Bounds each single wait, not the whole visit: connecting, each awaited text, the hang-up and the
// door's exit each get their own twenty seconds.
constexpr auto step_limit = std::chrono::seconds(20);

// Telnet commands are taken out; what is left goes to the terminal.
class TelnetCaller {
  public:
    bool connect_to(uint16_t port) {
        fd_ = dial_loopback(port, step_limit);
        return fd_ >= 0;
    }
    // Runs at the end of the test body, after the door's exit has been awaited, so the door has to
    // end through the quit dialogue and not because this side closed the line.
    ~TelnetCaller() {
        if (fd_ >= 0) close(fd_);
    }

    // Telnet sends a bare carriage return as CR NUL, so "Bob\r" goes out as five bytes. The ASSERT
    // leaves only this function; a short write marks the test failed, but the caller's steps go
    // on.
    void send_text(const std::string& text) {
        std::string bytes;
        for (char c : text) {
            bytes += c;
            if (c == '\r') bytes += '\0';
        }
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Reads until `done` holds for the screen; false at the limit or when the line closes.
    bool read_until(const std::function<bool()>& done) {
        // The screen is checked before each read, so text that has already arrived succeeds
        // without waiting. A read blocks for at most about 100 ms, which keeps the time limit
        // effective on a silent line.
        auto until = Clock::now() + step_limit;
        while (!done()) {
            if (Clock::now() > until || !read_some()) return false;
        }
        return true;
    }
    bool wait_for_text(const std::string& text) {
        return read_until([&] { return screen.contains(text); });
    }
    // Output that still arrives before the close is fed to the screen on the way. Silence until
    // the limit counts as failure, since only an ended read sets closed_.
    bool wait_for_hang_up() {
        auto until = Clock::now() + step_limit;
        while (Clock::now() < until) {
            if (!read_some()) return closed_;
        }
        return false;
    }

    CallerTerminal screen;
    std::string received;

  private:
    bool read_some() {
        pollfd p{fd_, POLLIN, 0};
        // A quiet 100 ms is not a closed line: true sends the caller back to its own time check.
        if (poll(&p, 1, 100) <= 0) return true;
        char buffer[4096];
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        std::string text;
        for (ssize_t i = 0; i < n; ++i) filter(uint8_t(buffer[i]), text);
        received += text;
        screen.feed(text);
        return true;
    }

    // Takes one byte at a time and keeps its place in state_, so a command split across two reads
    // is still removed whole. 0 is plain text, 1 follows IAC, 2 awaits an option byte, 3 is inside
    // a subnegotiation and 4 follows an IAC there. For example 255 253 1 'A' goes through 1, 2 and
    // 0, and only 'A' comes out.
    void filter(uint8_t byte, std::string& out) {
        switch (state_) {
        case 0:
            if (byte == iac)
                state_ = 1;
            else
                out += char(byte);
            break;
        case 1:
            // A doubled IAC stands for one data byte of 255.
            if (byte == iac) {
                out += char(iac);
                state_ = 0;
            } else if (byte == sb)
                state_ = 3;
            else if (byte >= 251)
                state_ = 2;
            else
                state_ = 0;
            break;
        case 2:
            state_ = 0;  // the option of WILL/WONT/DO/DONT
            break;
        case 3:
            if (byte == iac) state_ = 4;
            break;
        // Only IAC SE ends the subnegotiation; a doubled IAC inside it is data and is dropped with
        // the rest.
        case 4: state_ = byte == se ? 0 : 3; break;
        }
    }

    int fd_ = -1;
    int state_ = 0;
    bool closed_ = false;
};

// DOS names match regardless of case, so the file may be spelt either way.
std::string file_bytes(const fs::path& path) {
    // With no match the path stays as given, the open fails and the result is an empty string. The
    // folder itself must exist, or the iterator throws.
    fs::path found = path;
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        std::string a = entry.path().filename().string(), b = path.filename().string();
        if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                return std::tolower(x) == std::tolower(y);
            })) {
            found = entry.path();
        }
    }
    std::ifstream in(found, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TelnetCaller, AddsARecordAndQuitsThroughTheBuiltDoor) {
    fs::path door = fs::path(PEST_BINARY_DIR) / "pestdoor";
    if (!fs::exists(door)) {
        GTEST_SKIP() << "the door program is not built";
    }
    std::string pattern = (fs::temp_directory_path() / "pest-telnet-XXXXXX").string();
    // mkdtemp writes the chosen name into pattern, so folder can only be set from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    fs::path folder = pattern;
    BoardSetup board;
    board.drop_file_path = "DOOR.SYS";
    board.bulletin_path = "PESTBLT";
    std::ofstream(folder / "PEST.CFG", std::ios::binary) << config_bytes(board);
    std::ofstream(folder / "DOOR.SYS", std::ios::binary) << door_sys_bytes("JOHN DOE", 1);

    // The door picks a free port itself and names it on standard error: a
    // port picked here could be taken by a parallel test before the door
    // listens on it.
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit keeps the forked copy from running the test program's exit handlers or flushing
        // its buffers a second time. 99 and 98 tell a failed chdir from a failed exec.
        if (chdir(folder.c_str()) != 0) _exit(99);
        setenv("PEST_COM1", "listen:127.0.0.1:0", 1);
        setenv("PEST_DISPLAY", "none", 1);
        dup2(errors[1], 2);
        execl(door.c_str(), "pestdoor", "PEST.CFG", static_cast<char*>(nullptr));
        _exit(98);
    }
    // With the parent's copy of the write end closed, a door that dies before its notice gives end
    // of file here.
    close(errors[1]);
    std::string notice = host_test::read_line_fd(errors[0]);
    std::smatch port;
    bool listening = std::regex_search(notice, port, std::regex("port ([0-9]+)"));
    // EXPECT and not ASSERT from here to the wait below, so that a failure still reaches the code
    // that reaps the child.
    EXPECT_TRUE(listening) << notice;

    TelnetCaller caller;
    bool connected = listening && caller.connect_to(uint16_t(std::stoi(port[1])));
    EXPECT_TRUE(connected);
    if (connected) {
        EXPECT_TRUE(caller.wait_for_text("> to continue  ")) << caller.screen.text();
        EXPECT_TRUE(caller.screen.contains("Z A R E V    S O F T W A R E"));
        caller.send_text(" ");
        EXPECT_TRUE(caller.wait_for_text("Pest List Command? > ")) << caller.screen.text();
        caller.send_text("4");
        EXPECT_TRUE(caller.wait_for_text("Add/Edit Command? > ")) << caller.screen.text();
        caller.send_text("1");
        EXPECT_TRUE(caller.wait_for_text("Comment4")) << caller.screen.text();
        // Eleven fields, each ended by a return, blank ones by the return alone: the names are the
        // first and second, the number the fourth and the remark the eighth, followed by three
        // empty ones.
        caller.send_text("Bob\rJones\r\r555-1234\r\r\r\rCALLS AT 3 AM\r\r\r\r");
        EXPECT_TRUE(caller.wait_for_text("Save Record? (Y/n) >  ")) << caller.screen.text();
        caller.send_text("\r");
        EXPECT_TRUE(caller.wait_for_text("Add/Edit Command? > ")) << caller.screen.text();
        caller.send_text("Q");
        EXPECT_TRUE(caller.wait_for_text("M a i n   M e n u")) << caller.screen.text();
        caller.send_text("Q");
        EXPECT_TRUE(caller.wait_for_text("Quit to BBS? (Y/n) > ")) << caller.screen.text();
        caller.send_text("\r");
        EXPECT_TRUE(caller.wait_for_text("...... returning to The Hive")) << caller.screen.text();
        EXPECT_TRUE(caller.wait_for_hang_up());
    }

    int status = 0;
    auto until = Clock::now() + step_limit;
    // WNOHANG returns 0 while the door runs, which lets the loop enforce the limit; after the kill
    // a blocking wait reaps the child.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the door did not end";
            break;
        }
        usleep(20000);
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(errors[0]);

    std::string file = file_bytes(folder / "pest.dat");
    // Exactly one record: the last field checked below starts at 417 and is 9 bytes wide, ending
    // at 426.
    ASSERT_EQ(file.size(), 426u);
    // Typed as "Bob" but stored in capitals.
    EXPECT_EQ(field_at(file, 0, 0, 12), "BOB");
    EXPECT_EQ(field_at(file, 0, 12, 12), "JONES");
    EXPECT_EQ(field_at(file, 0, 48, 16), "555-1234");
    // This name was never typed; it comes from the drop file written above.
    EXPECT_EQ(field_at(file, 0, 98, 26), "JOHN DOE");
    EXPECT_EQ(field_at(file, 0, 133, 71), "CALLS AT 3 AM");
    EXPECT_EQ(field_at(file, 0, 417, 9).size(), 8u);
    std::string plain = file_bytes(folder / "PESTBLT");
    EXPECT_NE(plain.find("\r\n  1   JONES, BOB               "), std::string::npos) << plain;
    std::string graphic = file_bytes(folder / "PESTBLTg");
    EXPECT_NE(graphic.find("\x1b[1;35;40mJONES, BOB"), std::string::npos);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pest_test
