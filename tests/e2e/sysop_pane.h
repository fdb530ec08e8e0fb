// The sysop at the board's console: the built door in a tmux pane of 80 x 25,
// waiting on a telnet port for one caller, and what both of them see.
#pragma once

#include <string>
#include <vector>

#include "door_process.h"
#include "tests/e2e/tmux_pane.h"

namespace e2e {

class SysopPane {
  public:
    // pestdoor PEST.CFG in `folder` with COM1 listening on a free port.
    explicit SysopPane(const DoorFolder& folder);

    // The port the door waits on, from its notice; 0 if none came in time.
    int port() const { return port_; }
    // The pane's 25 rows, blanks at their ends cut.
    std::vector<std::string> rows() const;
    // Polls the pane until it shows `text`; false at the time limit.
    bool shows(const std::string& text) const;

    host_test::TmuxPane pane;

  private:
    int port_ = 0;
};

// Rows 1 to 23 of the caller's and the sysop's screens, side by side where
// they differ; "" when they are alike.
std::string differences(const Caller& caller, const SysopPane& sysop);

}  // namespace e2e
