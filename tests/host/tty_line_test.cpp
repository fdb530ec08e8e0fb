// A serial device in raw mode: a pseudo-terminal pair made by socat stands
// in for the cable.
#include "host/tty_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "line_pump.h"

namespace {

using host::TtyLine;
using namespace host_test;

// socat joining two pseudo-terminals, linked as `door` and `modem`.
struct SerialCable {
    std::string folder, door, modem;
    pid_t socat = -1;
    int door_watch = -1, modem_watch = -1;

    SerialCable() {
        char name[] = "/tmp/pest-tty-XXXXXX";
        folder = ::mkdtemp(name);
        door = folder + "/door";
        modem = folder + "/modem";
        socat = ::fork();
        if (socat == 0) {
            std::string a = "pty,raw,echo=0,link=" + door;
            std::string b = "pty,raw,echo=0,link=" + modem;
            ::execlp("socat", "socat", a.c_str(), b.c_str(), nullptr);
            ::_exit(127);
        }
        // socat links a pseudo-terminal before it has made it raw: until then
        // a newline written at the modem end would arrive as CR LF. The ends
        // stay open while they are watched: a pseudo-terminal whose last user
        // closes it reads as hung up to socat.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(is_raw(door, door_watch) && is_raw(modem, modem_watch)) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    static bool is_raw(const std::string& path, int& fd) {
        if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios mode{};
        return fd >= 0 && ::tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) == 0 &&
               (mode.c_lflag & (ICANON | ECHO)) == 0;
    }
    ~SerialCable() {
        if (socat > 0) {
            ::kill(socat, SIGKILL);
            ::waitpid(socat, nullptr, 0);
        }
        if (door_watch >= 0) ::close(door_watch);
        if (modem_watch >= 0) ::close(modem_watch);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

TEST(TtyLine, CarriesBytesBothWaysRawAndPutsTheDeviceBack) {
    SerialCable cable;
    int modem = ::open(cable.modem.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(modem, 0) << "socat did not make its pseudo-terminals";
    int watcher = ::open(cable.door.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios before{};
    ASSERT_EQ(::tcgetattr(watcher, &before), 0);
    {
        std::string error;
        auto line = TtyLine::open(cable.door, false, error);
        ASSERT_TRUE(line) << error;
        // A pseudo-terminal has no modem-control lines: they read as on.
        line->set_dtr(true);
        EXPECT_TRUE(line->modem_status().dcd);
        EXPECT_TRUE(line->modem_status().cts);
        const std::string all_bytes = [] {
            std::string out;
            for (int b = 0; b < 256; ++b) out += char(b);
            return out;
        }();
        write_all(modem, all_bytes);
        EXPECT_EQ(read_from_line(*line, 256), all_bytes);
        send_to_line(*line, all_bytes);
        EXPECT_EQ(read_fd(modem, 256), all_bytes);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(watcher, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(watcher);
    ::close(modem);
}

TEST(TtyLine, ModemGoneIsCarrierLoss) {
    SerialCable cable;
    std::string error;
    auto line = TtyLine::open(cable.door, true, error);
    ASSERT_TRUE(line) << error;
    ::kill(cable.socat, SIGKILL);
    ::waitpid(cable.socat, nullptr, 0);
    cable.socat = -1;
    EXPECT_TRUE(pump_until(*line, [&] { return !line->modem_status().dcd; }));
}

}  // namespace
