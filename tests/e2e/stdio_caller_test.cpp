// A caller on standard input and output through a pseudo-terminal, as a
// Linux board runs its doors: only the door's screens reach him, and his
// terminal is as it was when the door ends.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door_process.h"

namespace e2e {
namespace {

// Both ends of a pseudo-terminal; the test keeps the terminal's end open to
// read its modes.
struct PseudoTerminal {
    int master = -1;
    int terminal = -1;

    PseudoTerminal() {
        // Neither end is left open in the door beyond its standard input
        // and output, so closing the master is the terminal going away.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~PseudoTerminal() {
        if (terminal >= 0) ::close(terminal);
    }
    // The master end now belongs to the caller, who closes it.
    int hand_master_over() {
        int fd = master;
        master = -1;
        return fd;
    }
};

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(StdioCaller, VisitsThroughAPseudoTerminalAndGetsItBackAsItWas) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &before), 0);
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bbs_name=The Hive"});
    folder.write("DOOR.SYS", door_sys());
    folder.write("pest.dat", pest_record("JOHN", "SMITH", "555-0001", "JOHN CALLER", "01/15/92"));
    DoorProcess door(folder, {"PEST.CFG"}, {{"PEST_COM1", "stdio"}}, pty.terminal, pty.terminal);
    Caller caller(pty.hand_master_over(), false);

    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    // A terminal sends Enter as CR.
    caller.types("\r");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    caller.types("2");
    ASSERT_TRUE(caller.sees("> to continue...")) << caller.screen.text();
    const std::string row = "  1   " + padded("SMITH, JOHN", 22) + "01/15/92 " + " 555-0001    " +
                            "  N/A         " + "   N/A     ";
    EXPECT_EQ(caller.screen.row_text(9).substr(0, row.size()), row);
    caller.types("x");
    ASSERT_TRUE(caller.sees("M a i n   M e n u"));
    caller.types("q");
    ASSERT_TRUE(caller.sees("Quit to BBS? (Y/n) > "));
    caller.types("\r");
    EXPECT_TRUE(caller.sees("...... returning to The Hive")) << caller.screen.text();
    EXPECT_EQ(door.exit_code(), 0) << door.notices();

    // The sysop's status line stays off the caller's line: with the caller
    // on standard output the door runs headless.
    EXPECT_EQ(caller.received.find("ALT-H=Help"), std::string::npos);
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.terminal, &after), 0);
    EXPECT_TRUE(same_modes(before, after)) << "the terminal was left in the door's modes";
}

TEST(StdioCaller, TerminalGoingAwayIsALostCarrier) {
    PseudoTerminal pty;
    ASSERT_GE(pty.terminal, 0) << "no pseudo-terminal";
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys());
    DoorProcess door(folder, {"PEST.CFG"}, {{"PEST_COM1", "stdio"}}, pty.terminal, pty.terminal);
    // Only the door holds the terminal's end from here on.
    ::close(pty.terminal);
    pty.terminal = -1;
    {
        Caller caller(pty.hand_master_over(), false);
        ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
        caller.types("\r");
        ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    }
    // Cut off at the prompt; a visit leaves nothing for the board's log.
    EXPECT_EQ(door.exit_code(), 1) << door.notices();
    EXPECT_EQ(door.notices(), "");
    EXPECT_FALSE(folder.has("PESTBLT"));
}

}  // namespace
}  // namespace e2e
