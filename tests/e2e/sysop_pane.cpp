// The sysop at the board's console: the built door in a tmux pane, and what the sysop and the caller see.
#include "tests/e2e/sysop_pane.h"

#include <regex>
#include <sstream>
#include <thread>

#include "host/cp437.h"

namespace e2e {

namespace {

constexpr int sysop_rows = 25;
constexpr int caller_screen_rows = 23;  // above the status line
constexpr uint8_t box_rule = 0xC4;      // code page 437

std::string without_end_blanks(const std::string& row) {
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// A caller's row as the sysop's terminal draws it: a BBS terminal's code
// page 437 rule as its Unicode line, an xterm's characters as they are.
std::string as_drawn(const pest_test::CallerTerminal& screen, int row) {
    std::string out;
    for (int column = 1; column <= pest_test::CallerTerminal::columns; ++column) {
        pest_test::CallerCell cell = screen.cell(row, column);
        host::append_utf8(cell.character == box_rule ? U'\u2500' : cell.glyph, out);
    }
    return without_end_blanks(out);
}

}  // namespace

SysopPane::SysopPane(const DoorFolder& folder)
    : pane("cd " + folder.path() + " && PEST_COM1=listen:0 " + binary("pestdoor") +
           " PEST.CFG 2>notices; echo EXIT=$?; sleep 60") {
    for (auto until = Clock::now() + patience; port_ == 0 && Clock::now() < until;) {
        std::smatch match;
        std::string notices = folder.read("notices");
        if (std::regex_search(notices, match, std::regex("port ([0-9]+)\n")))
            port_ = std::stoi(match[1]);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> SysopPane::rows() const {
    std::vector<std::string> rows;
    std::istringstream in(pane.capture());
    for (std::string row; std::getline(in, row);) rows.push_back(without_end_blanks(row));
    rows.resize(sysop_rows);
    return rows;
}

bool SysopPane::shows(const std::string& text) const {
    auto until = Clock::now() + patience;
    while (Clock::now() < until) {
        if (pane.capture().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string differences(const Caller& caller, const SysopPane& sysop) {
    std::vector<std::string> rows = sysop.rows();
    std::string out;
    for (int row = 1; row <= caller_screen_rows; ++row) {
        std::string theirs = as_drawn(caller.screen, row);
        const std::string& ours = rows[size_t(row - 1)];
        if (theirs != ours)
            out +=
                "row " + std::to_string(row) + ": caller [" + theirs + "] sysop [" + ours + "]\n";
    }
    return out;
}

}  // namespace e2e
