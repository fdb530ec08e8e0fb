// Telnet callers that flood the built door with negotiation and never read
// what it sends: the door's memory stays small however long they go on.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>

#include "door_process.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

constexpr uint8_t iac = 255, will = 251, wont = 252, do_ = 253;
constexpr uint8_t terminal_type = 24, new_environ = 39;

// Resident memory of a process in KiB, from /proc; -1 when it cannot be read.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Writes `bytes` over and over until `total` bytes have gone; false when the
// door stopped taking them for a whole `patience`.
bool send_over_and_over(int fd, const std::string& bytes, size_t total) {
    std::string block;
    while (block.size() < 64 * 1024) block += bytes;
    size_t sent = 0;
    while (sent < total) {
        pollfd entry{fd, POLLOUT, 0};
        if (::poll(&entry, 1, int(std::chrono::milliseconds(patience).count())) <= 0) return false;
        ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

struct Flood {
    const char* name;
    std::string request;  // repeated by the caller
};

void PrintTo(const Flood& flood, std::ostream* out) { *out << flood.name; }

class TelnetFlood : public testing::TestWithParam<Flood> {};

// 32 MiB of requests, each of which an answer of its own would grow the door
// by as much again while the caller reads nothing.
TEST_P(TelnetFlood, DoorStaysSmallWhileTheCallerNeverReads) {
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys());
    DoorProcess door(folder, {"PEST.CFG"}, {{"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}});
    int fd = pest_test::dial_loopback(uint16_t(door.listening_port()));
    ASSERT_GE(fd, 0);
    // Takes as little as the system allows of what the door sends.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    const long at_start = resident_kib(door.pid());
    EXPECT_TRUE(send_over_and_over(fd, GetParam().request, 32u << 20));
    long kib = resident_kib(door.pid());
    EXPECT_GT(kib, 0);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's shadow memory alone is more: only the growth counts.
    kib -= at_start;
#endif
    EXPECT_LT(kib, 16 * 1024) << "the door's resident memory, KiB (" << at_start
                              << " at the start)";
    ::close(fd);
    EXPECT_EQ(door.exit_code(), 0) << "cut off at the title screen; " << door.notices();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TelnetFlood,
    testing::Values(Flood{"WillOfARefusedOption", {char(iac), char(will), char(new_environ)}},
                    Flood{"DoOfARefusedOption", {char(iac), char(do_), char(new_environ)}},
                    Flood{"WillAndWontTerminalTypeInTurn",
                          {char(iac),
                           char(will),
                           char(terminal_type),
                           char(iac),
                           char(wont),
                           char(terminal_type)}}),
    [](const testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
