// The door's console on COM1, wired to a caller on a real loopback telnet connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "door/serial/serial.h"
#include "host/socket_line.h"
#include "pc/machine.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/loopback.h"

namespace {

constexpr uint8_t iac = 255;

// The caller's end: a plain socket that answers no option and keeps what
// is shown, telnet commands taken out.
class TelnetCaller {
  public:
    explicit TelnetCaller(uint16_t port) {
        fd_ = pest_test::dial_loopback(port);
        connected_ = fd_ >= 0;
        // Non-blocking mode lets the recv loop in take end once the socket is drained, instead of
        // hanging the test.
        if (connected_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~TelnetCaller() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool connected() const { return connected_; }

    // Takes whatever has arrived, waiting up to `wait_ms` for the first byte.
    void take(int wait_ms = 0) {
        pollfd p{fd_, POLLIN, 0};
        // A timeout and a poll error both leave shown_ as it was. With the default wait of 0 the
        // call returns at once, which the machine's observer relies on.
        if (::poll(&p, 1, wait_ms) <= 0) return;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
            for (ssize_t i = 0; i < n; ++i) strip(uint8_t(buffer[i]));
        }
    }

    void type(const std::string& keys) {
        // A failed ASSERT leaves just this function; the test body carries on.
        ASSERT_EQ(::send(fd_, keys.data(), keys.size(), 0), ssize_t(keys.size()));
    }

    const std::string& shown() const { return shown_; }

  private:
    // IAC IAC is a data byte; IAC and an option verb take three bytes, any
    // other command two.
    void strip(uint8_t b) {
        // The state outlives the call, so a command split between two reads is still removed. For
        // example, A 255 251 1 B goes through command and option and adds just AB.
        switch (state_) {
        case State::data:
            if (b == iac) {
                state_ = State::command;
            } else {
                shown_ += char(b);
            }
            return;
        case State::command:
            if (b == iac) shown_ += char(iac);
            // The range stops at 254, so the second byte of a doubled 255 returns to data after
            // adding one 255 to the text.
            state_ = b >= will && b <= dont ? State::option : State::data;
            return;
        case State::option: state_ = State::data; return;
        }
    }

    enum class State {
        data,
        command,
        option
    };
    static constexpr uint8_t will = 251, dont = 254;

    int fd_ = -1;
    bool connected_ = false;
    std::string shown_;
    State state_ = State::data;
};

TEST(ConsoleOverTelnet, TheCallerSeesTheDoorsColoursAndTheEchoOfWhatItTypes) {
    host::TcpListener listener;
    std::string error;
    // Port 0 lets the system pick a free port, which the caller then reads from the listener.
    ASSERT_TRUE(listener.open("127.0.0.1", 0, error)) << error;
    TelnetCaller caller(listener.port());
    ASSERT_TRUE(caller.connected());
    int fd = listener.accept_caller(error);
    ASSERT_GE(fd, 0) << error;
    host::SocketLine line(fd, true);

    pc::Machine machine;
    machine.attach_com(1, &line);
    bool typed = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The caller acts inside the machine's own run, with no second thread. The typed flag is
    // needed because the prompt stays in shown() and would otherwise set off the answer at each
    // later call.
    machine.add_observer([&] {
        caller.take();
        if (!typed && caller.shown().find("Name: ") != std::string::npos) {
            typed = true;
            caller.type("bob\r");
        }
        // A door that never sees the keys is stopped, not left hanging.
        if (std::chrono::steady_clock::now() > deadline) machine.press_ctrl_break();
    });

    std::string name;
    int code = machine.run_program([&] {
        // No configuration or drop file is read here, so the program fills in the caller's state
        // by hand before it opens the port and prints.
        door_state.caller_ansi = 1;
        door_state.ansi_control = 1;
        door_state.port_number = 1;
        door_start_clock();
        door_state.minutes_left_at_start = 60;
        serial_open(1);
        door_set_color(color_light_red);
        door_puts("Name: ");
        door_input();
        name = door_state.door_input_buffer;
        door_newline();
        door_set_color(color_light_green);
        door_puts("Hello ");
        door_puts(name.c_str());
        serial_close();
        return 0;
    });
    line.service();
    // Output may still be on its way when the program ends. Up to 20 waits of 50 ms give it about
    // a second, and the loop stops early once the greeting is complete.
    for (int i = 0; i < 20 && caller.shown().find("Hello BOB") == std::string::npos; ++i) {
        caller.take(50);
    }

    EXPECT_EQ(code, 0);
    EXPECT_EQ(name, "BOB");
    // The echo keeps the case that was typed, while the input buffer holds capitals. The exact
    // match also rules out stray telnet bytes and a doubled echo.
    EXPECT_EQ(caller.shown(), "\x1b[1;31mName: bob\r\n\x1b[1;32mHello BOB");

    pest_test::CallerTerminal screen;
    screen.feed(caller.shown());
    EXPECT_EQ(screen.row_text(1).substr(0, 10), "Name: bob ");
    EXPECT_EQ(screen.row_text(2).substr(0, 10), "Hello BOB ");
    // Name: and its blank fill columns 1 to 6, so column 7 is the first echoed letter and shows
    // that the echo keeps the prompt's light red. The caller's rows count from 1, the machine's
    // from 0.
    EXPECT_EQ(screen.cell(1, 7).pc_attribute(), 0x0C);
    EXPECT_EQ(screen.cell(2, 1).pc_attribute(), 0x0A);
    EXPECT_EQ(machine.row_text(0).substr(0, 10), "Name: bob ");
}

}  // namespace
