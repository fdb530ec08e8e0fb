// The sysop at a real terminal (tmux) watching a telnet caller: both see the
// same screen, the status line names the caller, the sysop's keys reach the
// door, and F8 sends the caller back to the board.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "door_process.h"
#include "tests/e2e/tmux_pane.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

using host_test::TmuxPane;

std::vector<std::string> pane_rows(const TmuxPane& pane) {
    std::vector<std::string> rows;
    std::istringstream in(pane.capture());
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    rows.resize(25);
    return rows;
}

bool pane_shows(const TmuxPane& pane, const std::string& text) {
    auto until = Clock::now() + patience;
    while (Clock::now() < until) {
        if (pane.capture().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until nothing but blanks is drawn.
bool pane_is_dark(const TmuxPane& pane) {
    auto until = Clock::now() + patience;
    while (Clock::now() < until) {
        if (pane.capture().find_first_not_of(" \n") == std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A caller's row as the sysop's terminal draws it: code page 437's 0xC4 as
// its Unicode line, no blanks at the end.
std::string as_drawn(const std::string& row) {
    std::string out;
    for (char c : row) out += uint8_t(c) == 0xC4 ? std::string("\u2500") : std::string(1, c);
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// Rows 1 to 23 of both screens, side by side where they differ.
std::string differences(const Caller& caller, const TmuxPane& pane) {
    std::vector<std::string> rows = pane_rows(pane);
    std::string out;
    for (int row = 1; row <= 23; ++row) {
        std::string theirs = as_drawn(caller.screen.row_text(row));
        std::string ours = rows[size_t(row - 1)];
        ours = ours.substr(0, ours.find_last_not_of(' ') + 1);
        if (theirs != ours)
            out +=
                "row " + std::to_string(row) + ": caller [" + theirs + "] sysop [" + ours + "]\n";
    }
    return out;
}

TEST(SysopWatching, SameScreenAsTheCallerAndTheSysopKeysWork) {
    if (!tool_present("tmux")) GTEST_SKIP() << "tmux is not installed";
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys());
    TmuxPane pane("cd " + folder.path() + " && PEST_COM1=listen:0 " + binary("pestdoor") +
                  " PEST.CFG 2>notices; echo EXIT=$?; sleep 60");
    int port = 0;
    for (auto until = Clock::now() + patience; port == 0 && Clock::now() < until;) {
        std::smatch match;
        std::string notices = folder.read("notices");
        if (std::regex_search(notices, match, std::regex("port ([0-9]+)\n")))
            port = std::stoi(match[1]);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(port, 0) << "the door did not say where it waits";
    Caller caller(pest_test::dial_loopback(uint16_t(port)), true);

    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    ASSERT_TRUE(pane_shows(pane, "> to continue")) << pane.capture();
    std::vector<std::string> rows = pane_rows(pane);
    EXPECT_NE(rows[23].find("JOHN CALLER - TAMPA, FL"), std::string::npos) << rows[23];
    EXPECT_NE(rows[24].find("ALT-H=Help"), std::string::npos) << rows[24];

    // A key at the sysop's keyboard goes to the door like the caller's.
    pane.send_keys("Enter");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    ASSERT_TRUE(pane_shows(pane, "Pest List Command? >")) << pane.capture();
    EXPECT_EQ(differences(caller, pane), "");

    // F9: the local screen goes dark while the caller goes on; what he
    // saw meanwhile was never drawn at the PC.
    pane.send_keys("F9");
    ASSERT_TRUE(pane_is_dark(pane)) << pane.capture();
    caller.types("2");
    ASSERT_TRUE(caller.sees("Press <any key> to continue...")) << caller.screen.text();
    pane.send_keys("F9");
    ASSERT_TRUE(pane_shows(pane, "<Screen Display On>")) << pane.capture();
    EXPECT_EQ(pane.capture().find("NO.  NAME"), std::string::npos) << pane.capture();
    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();

    pane.send_keys("F8");
    EXPECT_TRUE(caller.sees("Sysop return request msg")) << caller.screen.text();
    EXPECT_TRUE(caller.hung_up());
    // Cut off at the prompt.
    EXPECT_TRUE(pane_shows(pane, "EXIT=1")) << pane.capture();
}

}  // namespace
}  // namespace e2e
