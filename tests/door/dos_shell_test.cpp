// The sysop's DOS shell: the caller told to wait, COMSPEC run and waited for, the door taken back afterwards.
#include "door/sysop/dos_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "door/console/screen_window.h"
#include "door/serial/clock_tick.h"
#include "door/serial/serial.h"
#include "pc/dos.h"
#include "tests/door/sysop_session.h"

namespace sysop_test {
namespace {

using pest_test::Scenario;
namespace key = pest_test::key;

const char shell_start[] = "Sysop has exited to DOS, please standby ...";
const char shell_end[] = "Sysop has returned. Thanks for waiting.";

// COM1's interrupt enable and modem control registers, which a program run
// from the shell may leave as it likes.
constexpr uint16_t com1_interrupt_enable = 0x3F9;
constexpr uint16_t com1_modem_control = 0x3FC;

// What the door looked like while the shell's program ran.
struct ShellWatch final : pc::ExecHooks {
    explicit ShellWatch(Scenario& s) : s(s) {}
    void before_exec() override {
        ++runs;
        tick_busy = clock_tick.tick_busy;
        window_bottom = screen_window.bottom_row;
        caller_saw = s.caller_screen().text();
        dos::outportb(com1_interrupt_enable, 0);
        dos::outportb(com1_modem_control, 0);
        s.line().send(typed_meanwhile);
    }
    void after_exec() override {}

    Scenario& s;
    std::string typed_meanwhile;  // what the caller types while the program runs
    int runs = 0;
    uint16_t tick_busy = 0;
    int window_bottom = 0;
    std::string caller_saw;
};

// A COMSPEC that is not set, or names no program, costs nothing but the two texts.
TEST(DosShell, WithoutAProgramToRunBothTextsComeAtOnce) {
    const char* const comspecs[] = {nullptr, "", "C:\\NOSUCH.COM", "/nonexistent/sh"};
    for (const char* comspec : comspecs) {
        SCOPED_TRACE(comspec != nullptr ? comspec : "(unset)");
        Scenario s;
        ShellWatch watch(s);
        s.machine().set_exec_hooks(&watch);
        if (comspec != nullptr) s.machine().set_env("COMSPEC", comspec);
        std::vector<uint16_t> keys;
        pc::Nanos pressed = 0;
        s.then([&] { pressed = s.clock().now(); })
            .sysop_presses(key::f5)
            .wait_for_caller_text(shell_end)
            .then([&] {
                EXPECT_LT(s.clock().now() - pressed, pest_test::seconds(1));
                EXPECT_TRUE(s.caller_screen().contains(shell_start));
                // The shell had the whole screen from row 23 on; the door's
                // window scrolled the text up from there afterwards.
                EXPECT_EQ(s.local_row(22).substr(0, 40), std::string(shell_end) + " ");
            })
            .caller_types("1")
            .wait_for(pest_test::seconds(1))
            .sysop_types("q");
        EXPECT_EQ(run_door(s, DropFileKind::pcboard_sys, nothing, keys), 0);
        if (comspec == nullptr || comspec[0] == 0) {
            EXPECT_EQ(watch.runs, 0);
        }
        EXPECT_EQ(keys, std::vector<uint16_t>{'1'});
        EXPECT_EQ(s.local_row(25).substr(45, 10), "ALT-H=Help");
        EXPECT_EQ(clock_tick.tick_busy, 0);
    }
}

TEST(DosShell, RunsComspecAndTakesTheLineAndTheClockBackAfterwards) {
    Scenario s;
    ShellWatch watch(s);
    s.machine().set_exec_hooks(&watch);
    const std::string marker = s.host_path("SHELL.OUT").string();
    s.write_file("SHELL.SH", "#!/bin/sh\necho ran $# \"$@\" >> '" + marker + "'\n");
    ASSERT_EQ(chmod(s.host_path("SHELL.SH").c_str(), 0755), 0);
    s.machine().set_env("COMSPEC", "C:\\SHELL.SH");
    watch.typed_meanwhile = "AB";
    std::vector<uint16_t> keys;
    s.caller_types("XY")
        .wait_for(pest_test::seconds(1))
        .sysop_presses(key::f5)
        .wait_for_caller_text(shell_end)
        .wait_until("the keys typed before and during the shell", [&] { return keys.size() == 4; })
        // The UART was set up afresh: the caller's keys come in again.
        .caller_types("Z")
        .wait_until("a key after the shell", [&] { return keys.size() == 5; })
        // The clock tick runs again: the minute refresh comes.
        .wait_for_local_text("14:06 13:58", pest_test::seconds(70))
        .sysop_types("q");
    EXPECT_EQ(run_door(s, DropFileKind::pcboard_sys, nothing, keys), 0);
    // Run once, with an empty command line: nothing the caller typed reaches it.
    EXPECT_EQ(s.read_file("SHELL.OUT"), "ran 0\n");
    EXPECT_EQ(watch.runs, 1);
    EXPECT_EQ(watch.tick_busy, 1);
    EXPECT_EQ(watch.window_bottom, 24);
    EXPECT_NE(watch.caller_saw.find(shell_start), std::string::npos) << watch.caller_saw;
    EXPECT_EQ(watch.caller_saw.find(shell_end), std::string::npos);
    EXPECT_EQ(keys, (std::vector<uint16_t>{'X', 'Y', 'A', 'B', 'Z'}));
    EXPECT_TRUE(s.line().dtr());
    EXPECT_EQ(s.local_row(25).substr(45, 10), "ALT-H=Help");
}

TEST(DosShell, AfterAShellInLocalModeTheMinuteRefreshComesBack) {
    Scenario s;
    s.no_caller();
    std::vector<uint16_t> keys;
    s.sysop_presses(key::f5)
        .wait_for_local_text(shell_end)
        .wait_for_local_text("14:06 13:58", pest_test::seconds(70))
        .sysop_types("q");
    run_door(
        s,
        DropFileKind::dorinfo,
        [] {
            door_state.local_mode = 1;
            set_text(door_state.connect_speed, "LOCAL");
        },
        keys);
    EXPECT_EQ(clock_tick.tick_busy, 0);
}

}  // namespace
}  // namespace sysop_test
