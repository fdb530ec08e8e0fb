// The built door at the sysop's real terminal under tmux: the status line on rows 24 and 25, the sysop's keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/tmux_pane.h"

namespace {

using host_test::binary;
using host_test::run_command;
using host_test::TmuxPane;

// A folder with the door's configuration, a DOOR.SYS for a local call by
// JOHN CALLER (user record 1) from TAMPA, FL on node 1, and an empty list.
struct LocalCall {
    std::string path;
    LocalCall() {
        char name[] = "/tmp/pest-sysop-XXXXXX";
        path = ::mkdtemp(name);
        run_command("cd " + path + " && " + binary("pestcfg") +
                    " PEST.CFG create drop_file_path=DOOR.SYS 'sysop_name=THE SYSOP' >/dev/null 2>&1");
        std::ofstream drop(path + "/DOOR.SYS", std::ios::binary);
        for (const char* line : {"COM0:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER",
                                 "TAMPA, FL", "", "", "", "100", "1", "01/01/94", "3600", "60", "GR", "24",
                                 "Y", "", "", "", "1", "", "", "", "", ""})
            drop << line << "\r\n";
        std::ofstream(path + "/pest.dat").close();
    }
    ~LocalCall() { run_command("rm -rf " + path); }
};

std::vector<std::string> rows_of(const std::string& capture) {
    std::vector<std::string> rows;
    std::istringstream in(capture);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    rows.resize(25);
    return rows;
}

// Polls until row `row` (1-based) of the pane holds `text`.
bool row_shows(const TmuxPane& pane, int row, const std::string& text) {
    for (int tries = 0; tries < 250; ++tries) {
        if (rows_of(pane.capture())[size_t(row - 1)].find(text) != std::string::npos) return true;
        ::usleep(20'000);
    }
    return false;
}

TEST(SysopAtTerminal, StatusLineAndSysopKeysAtARealTerminal) {
    LocalCall call;
    TmuxPane pane("cd " + call.path + " && " + binary("pestdoor") + " PEST.CFG; echo EXIT=$?; sleep 60");
    ASSERT_TRUE(pane.wait_for("Press <any key> to continue")) << pane.capture();

    std::vector<std::string> rows = rows_of(pane.capture());
    // User record 1 is the sysop himself.
    EXPECT_EQ(rows[23].substr(0, 28), "1 (Local) SYSOP - TAMPA, FL ") << pane.capture();
    ASSERT_GE(rows[24].size(), 79u) << pane.capture();
    EXPECT_EQ(rows[24].substr(45, 10), "ALT-H=Help");
    EXPECT_EQ(rows[24].substr(61, 18), "The Pest List Door");
    // Attribute 70h: black on light grey.
    EXPECT_NE(pane.capture(true).find("\x1b[30m\x1b[47m"), std::string::npos) << pane.capture(true);

    pane.send_keys("M-h");
    EXPECT_TRUE(row_shows(pane, 24, "Alt ->  N=Next X=DOS H=Com port status")) << pane.capture();
    EXPECT_TRUE(row_shows(pane, 25, "F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat"));
    pane.send_keys("M-h");
    EXPECT_TRUE(row_shows(pane, 25, "Uart   : N/A")) << pane.capture();
    pane.send_keys("M-h");
    EXPECT_TRUE(row_shows(pane, 25, "ALT-H=Help")) << pane.capture();

    pane.send_keys("F10");
    ASSERT_TRUE(pane.wait_for("Press (ESC) to end chat mode. Sysop chat active.")) << pane.capture();
    pane.send_keys("'hello there'");
    EXPECT_TRUE(pane.wait_for("hello there")) << pane.capture();
    pane.send_keys("Escape");
    EXPECT_TRUE(pane.wait_for("Sysop chat ended.")) << pane.capture();

    pane.send_keys("F8");
    EXPECT_TRUE(pane.wait_for("EXIT=")) << pane.capture();
}

}  // namespace
