// Callers on real loopback TCP connections: telnet, carrier and hang-up.
#include "host/socket_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "host/open_line.h"
#include "line_pump.h"
#include "tests/support/loopback.h"

namespace {

using namespace host;
using namespace host_test;

LineSetting line_setting(LineKind kind, std::string host, uint16_t port, int fd, std::string path) {
    LineSetting setting;
    setting.kind = kind;
    setting.host = std::move(host);
    setting.port = port;
    setting.fd = fd;
    setting.path = std::move(path);
    return setting;
}

const std::string& offers = telnet_offers;

// A caller on one end of a loopback connection, the door's line on the other.
struct Call {
    int caller = -1;
    std::unique_ptr<SocketLine> line;

    explicit Call(bool telnet) {
        TcpListener listener;
        std::string error;
        EXPECT_TRUE(listener.open("127.0.0.1", 0, error)) << error;
        caller = pest_test::dial_loopback(listener.port());
        int fd = listener.accept_caller(error);
        EXPECT_GE(fd, 0) << error;
        line = std::make_unique<SocketLine>(fd, telnet);
    }
    ~Call() {
        line.reset();
        if (caller >= 0) ::close(caller);
    }
};

TEST(SocketLine, TelnetCallerIsOfferedOptionsAndItsBytesArriveCleaned) {
    Call call(true);
    call.line->service();
    EXPECT_EQ(read_fd(call.caller, offers.size()), offers);
    // The caller agrees, offers an option we do not take, and types a line
    // the way telnet clients end it, with an FFh among the text; sending
    // binary, it pads no CR, so the NUL after one is a byte of its own.
    write_all(
        call.caller,
        bytes({255, 253, 0, 255, 253, 1, 255, 253, 3, 255, 251, 0, 255, 251, 3, 255, 251, 39}) +
            "hi\r\n" + bytes({'x', 255, 255, 13, 0, 255, 241, 'y'}));
    EXPECT_EQ(read_from_line(*call.line, 8), bytes({'h', 'i', 13, 'x', 255, 13, 0, 'y'}));
    // Only the refusal of the unasked option comes back.
    call.line->service();
    EXPECT_EQ(read_fd(call.caller, 3), bytes({255, 254, 39}));
    ASSERT_NE(call.line->telnet(), nullptr);
    EXPECT_TRUE(call.line->telnet()->local_enabled(telnet::echo));
}

TEST(SocketLine, OutputReachesTheCallerWithFFhDoubled) {
    Call call(true);
    send_to_line(*call.line, bytes({'A', 255, 'B', 13, 10}));
    EXPECT_EQ(read_fd(call.caller, offers.size() + 6),
              offers + bytes({'A', 255, 255, 'B', 13, 10}));
}

TEST(SocketLine, RawConnectionCarriesBytesUnchanged) {
    Call call(false);
    send_to_line(*call.line, bytes({255, 13, 0}));
    EXPECT_EQ(read_fd(call.caller, 3), bytes({255, 13, 0}));
    write_all(call.caller, bytes({255, 251, 1, 13, 0}));
    EXPECT_EQ(read_from_line(*call.line, 5), bytes({255, 251, 1, 13, 0}));
}

TEST(SocketLine, ScreenfulGoesOutInOneSend) {
    Call call(false);
    std::string screen(4000, 'x');
    // Bytes offered one at a time, as a UART hands them on, are gathered.
    for (char c : screen) ASSERT_EQ(call.line->write(reinterpret_cast<const uint8_t*>(&c), 1), 1u);
    EXPECT_EQ(call.line->pending_output(), screen.size());
    call.line->service();
    EXPECT_EQ(call.line->pending_output(), 0u);
    EXPECT_EQ(read_fd(call.caller, screen.size()), screen);
}

// A caller who reads nothing: the door's output and the line's telnet
// answers together never pass the line's output limit, whatever the door
// writes (FFh doubled included) and whatever the caller asks.
TEST(SocketLine, EverythingQueuedForTheCallerStaysWithinTheLimit) {
    Call call(true);
    const std::string ffs(4096, char(0xFF));
    size_t written = 0;
    for (int round = 0; round < 100000; ++round) {
        size_t n = call.line->write(reinterpret_cast<const uint8_t*>(ffs.data()), ffs.size());
        call.line->service();
        written += n;
        if (n == 0) break;
    }
    ASSERT_GT(written, 0u);
    EXPECT_LE(call.line->pending_output(), DescriptorLine::output_limit);
    EXPECT_EQ(call.line->write(reinterpret_cast<const uint8_t*>(ffs.data()), 1), 0u);

    // Echo asked for and forbidden in turn changes a state each time: each
    // is answered while there is room, and dropped once there is none.
    std::string requests;
    for (int i = 0; i < 2000; ++i) requests += bytes({255, 254, 1, 255, 253, 1});
    write_all(call.caller, requests);
    ASSERT_TRUE(pump_until(*call.line, [&] { return call.line->input_drained(); }));
    EXPECT_LE(call.line->pending_output(), DescriptorLine::output_limit);
}

TEST(SocketLine, CallerHangingUpIsCarrierLoss) {
    Call call(true);
    EXPECT_TRUE(call.line->modem_status().dcd);
    write_all(call.caller, "bye");
    ::close(call.caller);
    call.caller = -1;
    ASSERT_TRUE(pump_until(*call.line, [&] { return !call.line->modem_status().dcd; }));
    // What the caller typed before hanging up still reaches the door.
    EXPECT_EQ(drain_line(*call.line), "bye");
    EXPECT_EQ(call.line->wait_handle(), -1);  // nothing more to wait for
    // Output after the loss goes nowhere and does not hold the door up.
    EXPECT_EQ(call.line->write(reinterpret_cast<const uint8_t*>("x"), 1), 1u);
}

TEST(SocketLine, DtrDropHangsUp) {
    Call call(false);
    call.line->set_dtr(true);
    send_to_line(*call.line, "NO CARRIER");
    call.line->set_dtr(false);
    bool end_of_file = false;
    EXPECT_EQ(read_fd(call.caller, 100, &end_of_file), "NO CARRIER");
    EXPECT_TRUE(end_of_file);
    EXPECT_FALSE(call.line->modem_status().dcd);
}

TEST(SocketLine, DtrLowBeforeTheDoorRaisesItKeepsTheCall) {
    Call call(false);
    call.line->set_dtr(false);
    EXPECT_TRUE(call.line->modem_status().dcd);
}

TEST(SocketLine, ListenConnectAndHandedOverSocketCarryTheSameSession) {
    struct Case {
        const char* what;
        LineKind kind;
    };
    for (Case c : {Case{"connect", LineKind::connect}, Case{"fd", LineKind::fd}}) {
        TcpListener board;
        std::string error;
        ASSERT_TRUE(board.open("127.0.0.1", 0, error)) << error;
        LineSetting setting;
        setting.kind = c.kind;
        setting.telnet = true;
        // The backends alone: no caller's terminal to tell first.
        setting.terminal = host::TerminalSetting::cp437;
        int handed_over = -1;
        if (c.kind == LineKind::connect) {
            setting.host = "127.0.0.1";
            setting.port = board.port();
        } else {
            handed_over = pest_test::dial_loopback(board.port());
            setting.fd = handed_over;
        }
        std::unique_ptr<pc::WaitableLine> line;
        int peer;
        if (c.kind == LineKind::connect) {
            // The board is listening, so connect returns before accept.
            line = open_line("PEST_COM1", setting, error);
            peer = board.accept_caller(error);
        } else {
            peer = board.accept_caller(error);
            line = open_line("PEST_COM1", setting, error);
        }
        ASSERT_TRUE(line) << c.what << ": " << error;
        ASSERT_GE(peer, 0) << error;
        send_to_line(*line, "menu");
        EXPECT_EQ(read_fd(peer, offers.size() + 4), offers + "menu") << c.what;
        write_all(peer, "2\r\n");
        EXPECT_EQ(read_from_line(*line, 2), "2\r") << c.what;
        line.reset();
        ::close(peer);
    }
}

TEST(SocketLine, ListeningLineWaitsForItsCallerAndSaysWhere) {
    // The listener says its port before it waits; a caller reads it and
    // dials from a second thread.
    int notice_pipe[2];
    ASSERT_EQ(::pipe(notice_pipe), 0);
    std::FILE* notices = ::fdopen(notice_pipe[1], "w");
    LineSetting setting = line_setting(LineKind::listen, "127.0.0.1", 0, -1, "");
    setting.telnet = true;
    int caller = -1;
    std::thread dialler([&] {
        std::string notice = read_line_fd(notice_pipe[0]);
        unsigned port = 0;
        if (std::sscanf(
                notice.c_str(), "PEST_COM2: waiting for a caller on 127.0.0.1 port %u", &port) == 1)
            caller = pest_test::dial_loopback(uint16_t(port));
    });
    std::string error;
    auto line = open_line("PEST_COM2", setting, error, notices);
    dialler.join();
    ASSERT_TRUE(line) << error;
    ASSERT_GE(caller, 0);
    line->service();
    EXPECT_EQ(read_fd(caller, offers.size()), offers);
    line.reset();
    ::close(caller);
    std::fclose(notices);
    ::close(notice_pipe[0]);
}

TEST(SocketLine, OpeningFailuresNameTheSetting) {
    struct Case {
        LineSetting setting;
        std::string message_start;
    };
    TcpListener taken;
    std::string error;
    ASSERT_TRUE(taken.open("127.0.0.1", 0, error));
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // A port that nobody listens on: one bound here and never listened on.
    // A port merely closed again could be handed to a parallel test's
    // listener; held, it is nobody else's until the test ends.
    pest_test::LoopbackSocket held = pest_test::bind_loopback(false);
    ASSERT_GE(held.fd, 0);
    uint16_t unheard_port = held.port;
    const Case cases[] = {
        {line_setting(LineKind::listen, "127.0.0.1", taken.port(), -1, ""),
         "PEST_COM1: cannot listen on 127.0.0.1:" + std::to_string(taken.port()) +
             ": Address already in use"},
        {line_setting(LineKind::connect, "127.0.0.1", unheard_port, -1, ""),
         "PEST_COM1: cannot connect to 127.0.0.1:" + std::to_string(unheard_port) +
             ": Connection refused"},
        {line_setting(LineKind::fd, "", 0, 1000, ""), "PEST_COM1: descriptor 1000 is not open"},
        {line_setting(LineKind::fd, "", 0, pipe_ends[0], ""),
         "PEST_COM1: descriptor " + std::to_string(pipe_ends[0]) + " is not a socket"},
        {line_setting(LineKind::tty, "", 0, -1, "/no/such/tty"),
         "PEST_COM1: cannot open /no/such/tty: No such file or directory"},
        {line_setting(LineKind::tty, "", 0, -1, "/dev/null"),
         "PEST_COM1: /dev/null is not a serial device"},
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(open_line("PEST_COM1", c.setting, message, nullptr), nullptr) << c.message_start;
        EXPECT_EQ(message, c.message_start);
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::close(held.fd);
}

}  // namespace
