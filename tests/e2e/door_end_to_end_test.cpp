// The built door, run for real: a telnet caller through the whole door, and
// a failed start's message after the terminal is back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/e2e/door_process.h"
#include "tests/e2e/tmux_pane.h"
#include "tests/host/line_pump.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/loopback.h"

namespace {

using namespace host_test;

// A door folder: the configuration made by pestcfg, a DOOR.SYS for a caller
// on COM`port` (0: a local call) unless `with_drop_file` is false, an empty list.
struct DoorFolder : e2e::DoorFolder {
    explicit DoorFolder(int port, bool with_drop_file = true)
        : e2e::DoorFolder({"drop_file_path=DOOR.SYS", "sysop_name=THE SYSOP"}) {
        if (with_drop_file) write("DOOR.SYS", e2e::door_sys(port));
        write("pest.dat", "");
    }
};

// Feeds the caller's terminal from the socket until it shows `text`.
bool caller_sees(int fd, pest_test::CallerTerminal& screen, const std::string& text) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!screen.contains(text) && std::chrono::steady_clock::now() < limit) {
        std::string more = read_fd(fd, 1);
        screen.feed(more);
    }
    return screen.contains(text);
}

TEST(DoorEndToEnd, TelnetCallerGoesThroughTheDoorAndBackToTheBoard) {
    DoorFolder folder(1);
    e2e::DoorProcess door(
        folder, {"PEST.CFG"}, {{"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}});
    int port = door.listening_port();
    ASSERT_GT(port, 0) << door.notices();
    int caller = pest_test::dial_loopback(uint16_t(port));
    ASSERT_GE(caller, 0);
    const std::string& offers = telnet_offers;
    std::string first = read_fd(caller, offers.size());
    ASSERT_EQ(first.substr(0, offers.size()), offers);

    pest_test::CallerTerminal screen;
    screen.feed(first.substr(offers.size()));
    EXPECT_TRUE(caller_sees(caller, screen, "Press <any key> to continue")) << screen.text();
    write_all(caller, "\r\n");
    EXPECT_TRUE(caller_sees(caller, screen, "Pest List Command? >")) << screen.text();
    write_all(caller, "q");
    EXPECT_TRUE(caller_sees(caller, screen, "Quit to BBS? (Y/n) >")) << screen.text();
    write_all(caller, "\r\n");

    EXPECT_EQ(door.exit_code(), 0);
    ::close(caller);
}

TEST(DoorEndToEnd, FailedStartIsReadableAfterTheTerminalIsBack) {
    DoorFolder folder(0, false);
    const std::string message = "Error opening system file - DOOR.SYS\n";
    // Headless: the message is the whole of standard error.
    std::string headless =
        run_command("cd " + folder.path() + " && PEST_DISPLAY=none " + binary("pestdoor") +
                    " PEST.CFG </dev/null 2>&1 >/dev/null; echo EXIT=$?");
    EXPECT_EQ(headless, message + "EXIT=1\n");
    // At a terminal: the door's screen gives way to the shell's, which
    // still shows the message.
    TmuxPane pane("cd " + folder.path() + " && stty -g > before && " + binary("pestdoor") +
                  " PEST.CFG; code=$?; stty -g > after; echo EXIT=$code; sleep 60");
    ASSERT_TRUE(pane.wait_for("EXIT=1")) << pane.capture();
    EXPECT_NE(pane.capture().find(message + "EXIT=1"), std::string::npos) << pane.capture();
    EXPECT_EQ(read_file(folder.path() + "/after"), read_file(folder.path() + "/before"));
}

TEST(DoorEndToEnd, ShellGetsTheTerminalAndTheDoorTakesItBack) {
    DoorFolder folder(0);
    TmuxPane pane("cd " + folder.path() + " && COMSPEC=/bin/sh PS1='shell> ' " +
                  binary("pestdoor") + " PEST.CFG; sleep 60");
    ASSERT_TRUE(pane.wait_for("Press <any key> to continue")) << pane.capture();
    pane.send_keys("F5");
    // The shell has the terminal in its own mode: it echoes what is typed.
    ASSERT_TRUE(pane.wait_for("shell>")) << pane.capture();
    EXPECT_EQ(pane.capture().find("The Pest List Door"), std::string::npos) << pane.capture();
    pane.send_keys("'echo from the shell' Enter");
    ASSERT_TRUE(pane.wait_for("echo from the shell\nfrom the shell\nshell>")) << pane.capture();
    pane.send_keys("'exit' Enter");
    // The door's screen is drawn again, status line and all.
    ASSERT_TRUE(pane.wait_for("The Pest List Door")) << pane.capture();
    std::string screen = pane.capture();
    EXPECT_NE(screen.find("Press <any key> to continue"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("shell>"), std::string::npos) << screen;
}

}  // namespace
