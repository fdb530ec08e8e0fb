// The PC's demo program run for real: at a terminal under tmux, with a
// telnet caller on a listening line, and with the caller on stdio.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/tmux_pane.h"
#include "tests/host/line_pump.h"
#include "tests/support/loopback.h"

namespace {

using namespace host_test;

// A scratch folder for what the pane's shell writes down.
struct Scratch {
    std::string path;
    Scratch() {
        char name[] = "/tmp/pest-demo-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The demo at the pane's terminal: the shell notes the terminal's mode
// before and after, the demo's process id, its standard error and exit code.
std::string demo_command(const Scratch& scratch, const std::string& settings = "") {
    return "stty -g > " + scratch.file("before") + "; " + settings + " sh -c 'echo $$ > " +
           scratch.file("pid") + "; exec " + binary("pest-demo") + "' 2> " +
           scratch.file("stderr") + "; code=$?; stty -g > " + scratch.file("after") +
           "; echo EXIT=$code; sleep 60";
}

TEST(DemoAtTerminal, ScreenShowsWithItsColoursAndCodePageGlyphs) {
    Scratch scratch;
    TmuxPane pane(demo_command(scratch));
    ASSERT_TRUE(pane.wait_for("Echoing COM1. Esc or Q ends.")) << pane.capture();
    // Yellow on blue (1Eh), then the light grey on black of the cleared row.
    EXPECT_TRUE(pane.wait_for("\x1b[93m\x1b[44mPC demo\x1b[37m\x1b[40m", true))
        << pane.capture(true);
    // Keys typed as Unicode reach the PC as code page 437 bytes, which DOS
    // writes on the screen and the terminal shows as the same glyphs.
    pane.send_keys("'é░╔═£'");
    EXPECT_TRUE(pane.wait_for("é░╔═£")) << pane.capture();
}

TEST(DemoAtTerminal, PcBellRingsTheTerminalsBell) {
    Scratch scratch;
    TmuxPane pane(demo_command(scratch));
    ASSERT_TRUE(pane.wait_for("Echoing COM1.")) << pane.capture();
    EXPECT_FALSE(pane.bell_rung());
    // Ctrl-G typed locally: the demo writes it through DOS, whose teletype
    // output sounds the PC's bell.
    pane.send_keys("C-g");
    EXPECT_TRUE(pane.wait_for_bell());
    EXPECT_TRUE(pane.wait_for("Key 2207")) << pane.capture();
}

TEST(DemoAtTerminal, KeysArriveAsTheirBiosCodes) {
    Scratch scratch;
    TmuxPane pane(demo_command(scratch));
    ASSERT_TRUE(pane.wait_for("Echoing COM1.")) << pane.capture();
    struct Case {
        const char* keys;
        const char* code;
    };
    const Case cases[] = {
        {"F1", "3B00"},     {"F5", "3F00"},    {"F10", "4400"},   {"M-h", "2300"},
        {"M-x", "2D00"},    {"M-n", "3100"},   {"Up", "4800"},    {"Down", "5000"},
        {"Left", "4B00"},   {"Right", "4D00"}, {"Home", "4700"},  {"End", "4F00"},
        {"PPage", "4900"},  {"NPage", "5100"}, {"IC", "5200"},    {"DC", "5300"},
        {"BSpace", "0E08"}, {"C-h", "0E08"},   {"Enter", "1C0D"}, {"C-c", "2E03"},
        {"a", "1E61"},
    };
    for (const Case& c : cases) {
        pane.send_keys(c.keys);
        EXPECT_TRUE(pane.wait_for(std::string("Key ") + c.code)) << c.keys << "\n"
                                                                 << pane.capture();
    }
}

TEST(DemoAtTerminal, TerminalIsSaneAgainAfterEveryWayOut) {
    enum class Frame {
        gone,  // ended from outside, or scrolled away by the last row's key
        left,  // the program ended by itself: its last screen stays
        either
    };
    struct Case {
        const char* what;
        int signal_number;  // 0: the sysop presses Esc
        int times;          // the signal sent so often at once
        Frame frame;
    };
    // SIGTERM and SIGHUP ask the program to end; the second of them ends the
    // process as a crash would, unless the program has ended first.
    for (Case c : {Case{"normal end", 0, 0, Frame::gone},
                   Case{"terminated", SIGTERM, 1, Frame::left},
                   Case{"hung up", SIGHUP, 1, Frame::left},
                   Case{"terminated twice", SIGTERM, 2, Frame::either},
                   Case{"crashed", SIGSEGV, 1, Frame::gone}}) {
        Scratch scratch;
        TmuxPane pane(demo_command(scratch));
        ASSERT_TRUE(pane.wait_for("Echoing COM1.")) << c.what << "\n" << pane.capture();
        if (c.signal_number == 0) pane.send_keys("Escape");
        for (int i = 0; i < c.times; ++i)
            ::kill(std::atoi(read_file(scratch.file("pid")).c_str()), c.signal_number);
        ASSERT_TRUE(pane.wait_for("EXIT=")) << c.what << "\n" << pane.capture();
        EXPECT_EQ(read_file(scratch.file("after")), read_file(scratch.file("before"))) << c.what;
        bool frame_left = pane.capture().find("PC demo") != std::string::npos;
        if (c.frame != Frame::either) {
            EXPECT_EQ(frame_left, c.frame == Frame::left) << c.what << "\n" << pane.capture();
        }
    }
}

// Waits for the listening line's notice in `stderr_path`; returns its port.
uint16_t listening_port(const std::string& stderr_path) {
    std::regex notice("waiting for a caller on 127\\.0\\.0\\.1 port ([0-9]+)");
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        std::smatch match;
        std::string text = read_file(stderr_path);
        if (std::regex_search(text, match, notice)) return uint16_t(std::stoi(match[1]));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

TEST(DemoAtTerminal, TelnetCallerOnAListeningLineGetsItsEcho) {
    Scratch scratch;
    TmuxPane pane(demo_command(scratch, "PEST_COM1=listen:0"));
    uint16_t port = listening_port(scratch.file("stderr"));
    ASSERT_NE(port, 0) << read_file(scratch.file("stderr"));
    int caller = pest_test::dial_loopback(port);
    ASSERT_GE(caller, 0);
    const std::string& offers = telnet_offers;
    EXPECT_EQ(read_fd(caller, offers.size()), offers);
    // The program starts once the caller is on the line.
    ASSERT_TRUE(pane.wait_for("Echoing COM1.")) << pane.capture();
    write_all(caller, std::string("hi\x01\x03\xdb\r\n", 7));
    EXPECT_EQ(read_fd(caller, 6), std::string("hi\x01\x03\xdb\r", 6));
    // The sysop sees the caller's bytes as the PC shows them.
    EXPECT_TRUE(pane.wait_for("hi☺♥█")) << pane.capture();
    write_all(caller, "Q");
    ASSERT_TRUE(pane.wait_for("EXIT=6")) << pane.capture();
    ::close(caller);
    // A run that ends with a non-zero code leaves its DOS text in the log.
    EXPECT_NE(read_file(scratch.file("stderr")).find("Echoing COM1. Esc or Q ends.\n"),
              std::string::npos);
}

struct ExitOf {
    int code = -1;
    std::string output;
};

// Runs pest-demo with the caller on stdio through a pseudo-terminal, as a
// board runs a door; `caller` types and reads.
ExitOf run_with_stdio_caller(const std::function<void(int board)>& caller) {
    int board = -1;
    pid_t child = ::forkpty(&board, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::setenv("PEST_COM1", "stdio", 1);
        ::setenv("TERM", "xterm", 1);
        std::string demo = binary("pest-demo");
        ::execl(demo.c_str(), demo.c_str(), nullptr);
        ::_exit(127);
    }
    // The door puts the caller's terminal in raw mode before it reads.
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    termios mode{};
    while (::tcgetattr(board, &mode) == 0 && (mode.c_lflag & ECHO) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    caller(board);
    ExitOf result;
    int status = 0;
    ::waitpid(child, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = read_fd(board, 1 << 20);
    ::close(board);
    return result;
}

TEST(DemoOnStdio, CallerOnAPseudoTerminalGetsItsEchoAndNothingElse) {
    std::string seen;
    ExitOf result = run_with_stdio_caller([&](int board) {
        write_all(board, "hello");
        seen = read_fd(board, 5);
        write_all(board, "q");
    });
    // Headless: the echo and no drawing of the sysop's screen.
    EXPECT_EQ(seen, "hello");
    EXPECT_EQ(result.code, 5);
}

TEST(DemoSettings, MalformedSettingStopsTheStartWithItsName) {
    std::string output = run_command("PEST_COM2=modem:9600 " + binary("pest-demo") +
                                     " 2>&1 </dev/null; echo EXIT=$?");
    EXPECT_EQ(output,
              std::string("") + binary("pest-demo") +
                  ": PEST_COM2: \"modem:9600\" is not a line; expected stdio, listen:[HOST:]PORT, "
                  "connect:HOST:PORT, fd:N or tty:PATH[,clocal]\nEXIT=1\n");
}

}  // namespace
