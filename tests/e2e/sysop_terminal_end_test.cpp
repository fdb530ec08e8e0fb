// The sysop's terminal at the end of a run: the PC's last frame, with the
// door's exit text, stays on the terminal once it is handed back, and every
// bell the PC rang is rung there, the last ones too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "door_process.h"
#include "tests/e2e/tmux_pane.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

using host_test::TmuxPane;

bool within_patience(const std::function<bool()>& done) {
    auto until = Clock::now() + patience;
    while (!done() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

int port_in_notices(const DoorFolder& folder) {
    int port = 0;
    within_patience([&] {
        std::smatch match;
        std::string notices = folder.read("notices");
        if (std::regex_search(notices, match, std::regex("port ([0-9]+)\n")))
            port = std::stoi(match[1]);
        return port != 0;
    });
    return port;
}

TEST(SysopTerminalEnd, ExitTextStaysOnTheTerminalAfterTheDoor) {
    if (!tool_present("tmux")) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* what;
        bool telnet_caller;  // else a local call
        const char* exit_text;
        const char* sysop_key = "F8";  // what ends a local call
    };
    for (Case c : {Case{"F8 in local mode", false, "Sysop return request msg"},
                   Case{"Ctrl-C in local mode", false, "Sysop return request msg", "C-c"},
                   Case{"the caller hangs up", true, "CARRIER DROPPED! msg"}}) {
        SCOPED_TRACE(c.what);
        DoorFolder folder({"drop_file_path=DOOR.SYS"});
        folder.write("DOOR.SYS", door_sys(c.telnet_caller ? 1 : 0));
        std::string line = c.telnet_caller ? "PEST_COM1=listen:0 " : "";
        TmuxPane pane("cd " + folder.path() + " && " + line + binary("pestdoor") +
                      " PEST.CFG 2>notices; echo EXIT=$?; sleep 60");
        if (c.telnet_caller) {
            int port = port_in_notices(folder);
            ASSERT_NE(port, 0) << "the door did not say where it waits";
            Caller caller(pest_test::dial_loopback(uint16_t(port)), true);
            ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
            caller.types("\r");
            ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
            ASSERT_TRUE(pane.wait_for("Pest List Command? >")) << pane.capture();
            caller.hang_up();
        } else {
            ASSERT_TRUE(pane.wait_for("> to continue")) << pane.capture();
            pane.send_keys("Enter");
            ASSERT_TRUE(pane.wait_for("Pest List Command? >")) << pane.capture();
            pane.send_keys(c.sysop_key);
        }
        // Cut off at the prompt: exit code 1, below the door's last frame,
        // which ends with its exit text and the status line.
        ASSERT_TRUE(pane.wait_for("EXIT=1")) << pane.capture();
        std::string screen = pane.capture();
        size_t text = screen.find(c.exit_text);
        ASSERT_NE(text, std::string::npos) << screen;
        size_t status = screen.find("ALT-H=Help", text);
        EXPECT_NE(status, std::string::npos) << screen;
        EXPECT_LT(status, screen.find("EXIT=1")) << screen;
        EXPECT_FALSE(pane.alternate_screen_on());
        EXPECT_EQ(folder.read("notices").find(c.exit_text), std::string::npos)
            << "a visit that ends leaves nothing on standard error";
    }
}

TEST(SysopTerminalEnd, EveryBellRingsOnceAndTheLastOnesToo) {
    if (!tool_present("tmux")) GTEST_SKIP() << "tmux is not installed";
    DoorFolder folder({});
    TmuxPane pane(binary("pest-demo") + "; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(pane.wait_for("Echoing COM1. Esc or Q ends.")) << pane.capture();
    std::string output = folder.path() + "/output";
    pane.record_output(output);
    // Typed at once: the PC rings three bells between two frames, and ends
    // before it waits again.
    pane.send_keys("C-g C-g C-g Escape");
    ASSERT_TRUE(within_patience([&] {
        return folder.read("output").find("EXIT=") != std::string::npos;
    })) << pane.capture();
    std::string bytes = folder.read("output");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 3) << bytes;
}

}  // namespace
}  // namespace e2e
