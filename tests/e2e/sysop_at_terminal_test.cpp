// The built door at the sysop's real terminal under tmux: the status line on rows 24 and 25, the sysop's keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/door/drop_file_builders.h"
#include "tests/e2e/tmux_pane.h"
#include "tests/host/line_pump.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/loopback.h"

namespace {

using host_test::binary;
using host_test::run_command;
using host_test::TmuxPane;

// A folder with the door's configuration, the drop file of a local call
// and an empty list.
struct LocalCall {
    std::string path;
    LocalCall(const std::string& drop_file_name, const std::string& drop_file) {
        char name[] = "/tmp/pest-sysop-XXXXXX";
        path = ::mkdtemp(name);
        run_command("cd " + path + " && " + binary("pestcfg") +
                    " PEST.CFG create drop_file_path=" + drop_file_name +
                    " bulletin_path=PESTBLT 'sysop_name=THE SYSOP' >/dev/null 2>&1");
        std::ofstream(path + "/" + drop_file_name, std::ios::binary) << drop_file;
        std::ofstream(path + "/pest.dat").close();
    }
    ~LocalCall() { run_command("rm -rf " + path); }
    std::string read(const std::string& file) const {
        std::ifstream in(path + "/" + file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
};

// The door started in `call`'s folder; the shell notes its exit code.
std::string door_command(const LocalCall& call) {
    return "cd " + call.path + " && " + binary("pestdoor") + " PEST.CFG; echo EXIT=$?; sleep 60";
}

std::vector<std::string> rows_of(const std::string& capture) {
    std::vector<std::string> rows;
    std::istringstream in(capture);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    rows.resize(25);
    return rows;
}

// Polls until row `row` (1-based) of the pane holds `text`, for up to twenty seconds.
bool row_shows(const TmuxPane& pane, int row, const std::string& text) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        if (rows_of(pane.capture())[size_t(row - 1)].find(text) != std::string::npos) return true;
        ::usleep(20'000);
    }
    return false;
}

TEST(SysopAtTerminal, StatusLineAndSysopKeysAtARealTerminal) {
    // JOHN Q PUBLIC, user record 42, from SPRINGFIELD, IL on node 1.
    LocalCall call(
        "DOOR.SYS",
        drop_files::crlf_lines(drop_files::door_sys_lines(31, {{1, "COM0:"}, {26, "1"}})));
    TmuxPane pane(door_command(call));
    ASSERT_TRUE(pane.wait_for("Press <any key> to continue")) << pane.capture();

    std::vector<std::string> rows = rows_of(pane.capture());
    // The title's rule of 37 C4h, drawn as box lines at a UTF-8 terminal.
    std::string rule;
    for (int i = 0; i < 37; ++i) rule += "\u2500";
    EXPECT_EQ(rows[7].substr(19, rule.size()), rule) << pane.capture();
    // User record 1 is the sysop himself.
    EXPECT_EQ(rows[23].substr(0, 34), "1 (Local) SYSOP - SPRINGFIELD, IL ") << pane.capture();
    ASSERT_GE(rows[24].size(), 79u) << pane.capture();
    EXPECT_EQ(rows[24].substr(45, 10), "ALT-H=Help");
    EXPECT_EQ(rows[24].substr(61, 18), "The Pest List Door");
    // The node in light cyan (0Bh), the rest in black on light grey (70h).
    EXPECT_NE(pane.capture(true).find("\x1b[96m1 \x1b[30m\x1b[47m(Local) SYSOP"), std::string::npos)
        << pane.capture(true);

    pane.send_keys("M-h");
    EXPECT_TRUE(row_shows(pane, 24, "Alt ->  N=Next X=DOS H=Com port status")) << pane.capture();
    EXPECT_TRUE(row_shows(
        pane, 25, "F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat"));
    pane.send_keys("M-h");
    EXPECT_TRUE(row_shows(pane, 25, "Uart   : N/A")) << pane.capture();
    pane.send_keys("M-h");
    EXPECT_TRUE(row_shows(pane, 25, "ALT-H=Help")) << pane.capture();

    pane.send_keys("F10");
    ASSERT_TRUE(pane.wait_for("Press (ESC) to end chat mode. Sysop chat active."))
        << pane.capture();
    pane.send_keys("'hello there'");
    EXPECT_TRUE(pane.wait_for("hello there")) << pane.capture();
    pane.send_keys("Escape");
    EXPECT_TRUE(pane.wait_for("Sysop chat ended.")) << pane.capture();

    pane.send_keys("F8");
    EXPECT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
}

// A locale that cannot show the box-drawing characters: the title's rule
// is drawn with the terminal's own line drawing (tmux shows it as its
// line-drawing set switched on with SO and 'q' for the horizontal line), not
// as '?'.
TEST(SysopAtTerminal, BoxLinesUseTheTerminalsLineDrawingWithoutUtf8) {
    LocalCall call("DOOR.SYS",
                   drop_files::crlf_lines(drop_files::door_sys_lines(31, {{1, "COM0:"}})));
    TmuxPane pane(door_command(call), 80, 25, "C");
    ASSERT_TRUE(pane.wait_for("Press <any key> to continue")) << pane.capture();
    const std::string rule_row = rows_of(pane.capture(true))[7];
    EXPECT_NE(rule_row.find("\x0e" + std::string(37, 'q') + "\x0f"), std::string::npos) << rule_row;
    EXPECT_EQ(pane.capture().find('?'), std::string::npos) << pane.capture();
}

// A terminal smaller than the PC's screen says so on its last line, in
// place of the screen's row there, until it is enlarged.
TEST(SysopAtTerminal, SmallTerminalSaysSoUntilEnlarged) {
    LocalCall call("DOOR.SYS",
                   drop_files::crlf_lines(drop_files::door_sys_lines(31, {{1, "COM0:"}})));
    TmuxPane pane(door_command(call), 80, 24);
    ASSERT_TRUE(pane.wait_for("Press <any key> to continue")) << pane.capture();
    const std::string note = "This terminal is 80 x 24; the PC's screen needs 80 x 25: enlarge it";
    EXPECT_TRUE(row_shows(pane, 24, note)) << pane.capture();
    pane.send_keys("Enter");
    ASSERT_TRUE(pane.wait_for("Pest List Command? >")) << pane.capture();
    EXPECT_TRUE(row_shows(pane, 24, note)) << pane.capture();

    pane.resize(80, 25);
    EXPECT_TRUE(row_shows(pane, 25, "ALT-H=Help")) << pane.capture();
    EXPECT_EQ(pane.capture().find("enlarge it"), std::string::npos) << pane.capture();
}

TEST(SysopAtTerminal, PcboardFlagBlinksAndIsHandedBackToTheBoard) {
    LocalCall call("PCBOARD.SYS", drop_files::newer_pcboard().text(18, "Local").bytes);
    TmuxPane pane(door_command(call));
    ASSERT_TRUE(pane.wait_for("Press <any key> to continue")) << pane.capture();
    pane.send_keys("M-n");
    pane.send_keys("F3");
    ASSERT_TRUE(row_shows(pane, 25, "(B)(P)")) << pane.capture();
    EXPECT_EQ(rows_of(pane.capture())[23].substr(73, 1), "N") << pane.capture();
    // F0h: blinking, black on light grey like the rest of the row.
    EXPECT_NE(rows_of(pane.capture(true))[23].find("\x1b[5mN\x1b[0m"), std::string::npos)
        << pane.capture(true);
    pane.send_keys("F8");
    ASSERT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
    EXPECT_EQ(call.read("PCBOARD.SYS").substr(0, 9), "-1-1-1 0N");
}

bool file_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Polls for up to twenty seconds until `done` holds.
bool within_seconds(const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// Feeds the caller's screen from the socket for up to twenty seconds, until it shows `text`.
bool caller_sees(int fd, pest_test::CallerTerminal& screen, const std::string& text) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!screen.contains(text) && std::chrono::steady_clock::now() < limit)
        screen.feed(host_test::read_fd(fd, 1));
    return screen.contains(text);
}

TEST(SysopAtTerminal, TelnetCallerIsToldToWaitWhileTheShellRuns) {
    LocalCall call("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines(31)));
    // The shell's program says it runs and waits until the test lets it end.
    const std::string started = call.path + "/started", release = call.path + "/release";
    {
        std::ofstream shell(call.path + "/shell.sh");
        shell << "#!/bin/sh\n: > '" << started << "'\nwhile [ ! -e '" << release
              << "' ]; do sleep 0.05; done\n";
    }
    run_command("chmod +x " + call.path + "/shell.sh");
    TmuxPane pane("cd " + call.path + " && PEST_COM1=listen:0 COMSPEC=" + call.path + "/shell.sh " +
                  binary("pestdoor") + " PEST.CFG 2> errors; echo EXIT=$?; sleep 60");
    std::smatch port;
    std::string errors;
    ASSERT_TRUE(within_seconds([&] {
        errors = call.read("errors");
        return std::regex_search(errors, port, std::regex("port ([0-9]+)"));
    })) << errors;
    int caller = pest_test::dial_loopback(uint16_t(std::stoi(port[1])));
    ASSERT_GE(caller, 0);
    pest_test::CallerTerminal screen;
    ASSERT_TRUE(caller_sees(caller, screen, "Press <any key> to continue")) << screen.text();

    pane.send_keys("F5");
    ASSERT_TRUE(within_seconds([&] { return file_exists(started); })) << pane.capture();
    EXPECT_TRUE(caller_sees(caller, screen, "Sysop has exited to DOS, please standby ..."))
        << screen.text();
    EXPECT_FALSE(screen.contains("Sysop has returned."));
    std::ofstream(release).close();
    EXPECT_TRUE(caller_sees(caller, screen, "Sysop has returned. Thanks for waiting."))
        << screen.text();

    pane.send_keys("F8");
    EXPECT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
    ::close(caller);
}

}  // namespace
