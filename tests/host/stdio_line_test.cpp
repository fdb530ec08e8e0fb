// The caller on standard input and output: through a pseudo-terminal as a
// board runs a door, and through pipes.
#include "host/stdio_line.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "line_pump.h"

namespace {

using host::StdioLine;
using namespace host_test;

struct Pty {
    int board = -1;   // the board's side
    int caller = -1;  // what the door gets as its standard input and output
    Pty() { EXPECT_EQ(::openpty(&board, &caller, nullptr, nullptr, nullptr), 0); }
    ~Pty() {
        if (caller >= 0) ::close(caller);
        if (board >= 0) ::close(board);
    }
};

TEST(StdioLine, PseudoTerminalCarriesRawBytesBothWays) {
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.caller, &before), 0);
    {
        StdioLine line(pty.caller, pty.caller);
        // Raw: no line buffering, no echo, CR stays CR, Ctrl-C is a byte.
        write_all(pty.board, std::string("ab\r\x03\x7f", 5));
        EXPECT_EQ(read_from_line(line, 5), std::string("ab\r\x03\x7f", 5));
        send_to_line(line, "menu\n\xff");
        EXPECT_EQ(read_fd(pty.board, 6), "menu\n\xff");  // no CR added before LF
        EXPECT_TRUE(line.modem_status().dcd);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.caller, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(StdioLine, BoardClosingThePseudoTerminalIsCarrierLoss) {
    Pty pty;
    StdioLine line(pty.caller, pty.caller);
    ::close(pty.board);
    pty.board = -1;
    EXPECT_TRUE(pump_until(line, [&] { return !line.modem_status().dcd; }));
    EXPECT_EQ(line.wait_handle(), -1);
}

TEST(StdioLine, EndOfInputIsCarrierLossAfterTheLastKeys) {
    int input[2], output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    StdioLine line(input[0], output[1]);
    write_all(input[1], "Q\r");
    ::close(input[1]);
    ASSERT_TRUE(pump_until(line, [&] { return !line.modem_status().dcd; }));
    EXPECT_EQ(drain_line(line), "Q\r");
    ::close(input[0]);
    ::close(output[0]);
    ::close(output[1]);
}

TEST(StdioLine, BrokenPipeIsCarrierLoss) {
    ::signal(SIGPIPE, SIG_IGN);  // as the door's main sets it
    int input[2], output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    StdioLine line(input[0], output[1]);
    ::close(output[0]);
    send_to_line(line, "anyone there?");
    EXPECT_FALSE(line.modem_status().dcd);
    ::close(input[0]);
    ::close(input[1]);
    ::close(output[1]);
}

TEST(StdioLine, FullPipeHoldsTheDoorBackInsteadOfLosingOutput) {
    int input[2], output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    ::fcntl(output[1], F_SETPIPE_SZ, 4096);
    StdioLine line(input[0], output[1]);
    // Offer far more than pipe and line can hold: the line refuses the rest.
    std::string sent;
    for (int i = 0; i < 200000; ++i) {
        uint8_t byte = uint8_t('a' + i % 26);
        if (line.write(&byte, 1) == 0) break;
        sent += char(byte);
        if (i % 1000 == 0) line.service();
    }
    EXPECT_LT(sent.size(), 200000u);
    EXPECT_TRUE(line.wants_room());
    // The board reads; everything accepted arrives, in order.
    std::string got;
    while (got.size() < sent.size()) {
        std::string more = read_fd(output[0], 1);  // what the pipe holds now
        if (more.empty()) break;
        got += more;
        line.service();
    }
    EXPECT_EQ(got, sent);
    EXPECT_FALSE(line.wants_room());
    ::close(input[0]);
    ::close(input[1]);
    ::close(output[0]);
    ::close(output[1]);
}

}  // namespace
