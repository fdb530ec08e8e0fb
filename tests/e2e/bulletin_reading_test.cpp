// The sysop reads the ANSI bulletin that the built door wrote at a UTF-8
// terminal (tmux), with the command that pestdoor(1) gives for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "door_process.h"
#include "tests/e2e/tmux_pane.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The manual page's line that shows the ANSI bulletin, with roff's \- as -.
std::string manual_reading_line() {
    std::ifstream in(std::string(PEST_SOURCE_DIR) + "/docs/pestdoor.1");
    for (std::string line; std::getline(in, line);) {
        if (line.find("iconv") == std::string::npos || line.find("sgr0") == std::string::npos)
            continue;
        return std::regex_replace(line, std::regex(R"(\\-)"), "-");
    }
    return "";
}

// The file's name in `folder` as the door spelt it, whatever its case.
std::string name_on_disk(const std::string& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string found = entry.path().filename().string();
        if (found.size() == name.size() &&
            std::equal(found.begin(), found.end(), name.begin(), [](char a, char b) {
                return std::tolower(a) == std::tolower(b);
            }))
            return found;
    }
    return name;
}

// Box lines as lines, no character lost, and the shell's own colours after it.
TEST(BulletinReading, TheManualsLineShowsTheAnsiBulletinRightAndGivesTheColoursBack) {
    if (!tool_present("tmux") || !tool_present("iconv")) GTEST_SKIP() << "tmux or iconv missing";
    const std::string line = manual_reading_line();
    ASSERT_NE(line, "") << "pestdoor(1) names no command for reading the ANSI bulletin";

    DoorFolder folder({"drop_file_path=DOOR.SYS", "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys());
    folder.write("pest.dat",
                 pest_record("REN\x82", "SMITH", "555-0001", "JOHN CALLER", "01/15/92"));
    {
        DoorProcess door(
            folder, {"PEST.CFG"}, {{"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}});
        Caller caller(pest_test::dial_loopback(uint16_t(door.listening_port())), true);
        ASSERT_TRUE(answers(caller, "> to continue  ", " "));
        ASSERT_TRUE(answers(caller, "Pest List Command? > ", "q"));
        ASSERT_TRUE(answers(caller, "Quit to BBS? (Y/n) > ", "\r"));
        ASSERT_TRUE(caller.hung_up());
        ASSERT_EQ(door.exit_code(), 0);
    }
    const std::string bulletin = name_on_disk(folder.path(), "PESTBLTg");
    ASSERT_NE(folder.read(bulletin), "");

    host_test::TmuxPane pane(
        "cd " + folder.path() + " && " +
        std::regex_replace(line, std::regex("PESTBLTg"), host_test::shell_quoted(bulletin)) +
        "; echo AFTER; sleep 60");
    ASSERT_TRUE(pane.wait_for("AFTER")) << pane.capture();
    const std::string shown = pane.capture();
    EXPECT_NE(shown.find("T h e    P e s t    L i s t   D o o r"), std::string::npos) << shown;
    std::string rule;
    for (int i = 0; i < 37; ++i) rule += "\u2500";
    EXPECT_NE(shown.find(rule), std::string::npos) << shown;
    EXPECT_NE(shown.find("SMITH, REN\u00e9"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\ufffd"), std::string::npos) << shown;

    // The line after it in the terminal's own colours: tmux names a colour
    // when it changes, so no colour may follow the last reset before it.
    const std::string coloured = pane.capture(true);
    const std::string before = coloured.substr(0, coloured.find("AFTER"));
    const std::regex sgr(R"(\x1b\[([0-9;]*)m)");
    long last_colour = -1, last_reset = -1;
    for (auto m = std::sregex_iterator(before.begin(), before.end(), sgr);
         m != std::sregex_iterator();
         ++m) {
        const std::string parameters = (*m)[1];
        if (parameters.empty() || parameters == "0")
            last_reset = m->position();
        else if (parameters != "39" && parameters != "49")
            last_colour = m->position();
    }
    EXPECT_GT(last_reset, last_colour)
        << before.substr(before.size() - std::min<size_t>(200, before.size()));
}

}  // namespace
}  // namespace e2e
