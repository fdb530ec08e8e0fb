// The sysop at a real terminal (tmux) watching a telnet caller: both see the
// same screen, the status line names the caller, the sysop's keys reach the
// door, and F8 sends the caller back to the board.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "door_process.h"
#include "tests/e2e/sysop_pane.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

using host_test::TmuxPane;

// Waits until nothing but blanks is drawn.
bool pane_is_dark(const TmuxPane& pane) {
    auto until = Clock::now() + patience;
    while (Clock::now() < until) {
        if (pane.capture().find_first_not_of(" \n") == std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(SysopWatching, SameScreenAsTheCallerAndTheSysopKeysWork) {
    if (!tool_present("tmux")) GTEST_SKIP() << "tmux is not installed";
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys());
    SysopPane sysop(folder);
    const TmuxPane& pane = sysop.pane;
    ASSERT_NE(sysop.port(), 0) << "the door did not say where it waits";
    Caller caller(pest_test::dial_loopback(uint16_t(sysop.port())), true);

    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    ASSERT_TRUE(sysop.shows("> to continue")) << pane.capture();
    std::vector<std::string> rows = sysop.rows();
    EXPECT_NE(rows[23].find("JOHN CALLER - TAMPA, FL"), std::string::npos) << rows[23];
    EXPECT_NE(rows[24].find("ALT-H=Help"), std::string::npos) << rows[24];

    // A key at the sysop's keyboard goes to the door like the caller's.
    pane.send_keys("Enter");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    ASSERT_TRUE(sysop.shows("Pest List Command? >")) << pane.capture();
    EXPECT_EQ(differences(caller, sysop), "");

    // F9: the local screen goes dark while the caller goes on; what he
    // saw meanwhile was never drawn at the PC.
    pane.send_keys("F9");
    ASSERT_TRUE(pane_is_dark(pane)) << pane.capture();
    caller.types("2");
    ASSERT_TRUE(caller.sees("Press <any key> to continue...")) << caller.screen.text();
    pane.send_keys("F9");
    ASSERT_TRUE(sysop.shows("<Screen Display On>")) << pane.capture();
    EXPECT_EQ(pane.capture().find("NO.  NAME"), std::string::npos) << pane.capture();
    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();

    pane.send_keys("F8");
    EXPECT_TRUE(caller.sees("Sysop return request msg")) << caller.screen.text();
    EXPECT_TRUE(caller.hung_up());
    // Cut off at the prompt.
    EXPECT_TRUE(sysop.shows("EXIT=1")) << pane.capture();
}

}  // namespace
}  // namespace e2e
