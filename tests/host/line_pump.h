// Drives a host line from a test: services it until something is seen,
// reads and writes the far end's descriptor with time limits.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "pc/waitable.h"

namespace host_test {

// Services `line` until `done` holds or twenty seconds pass; true if it held.
inline bool pump_until(pc::WaitableLine& line, const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        line.service();
        if (done()) return true;
        pollfd entry{line.wait_handle(), POLLIN, 0};
        ::poll(&entry, entry.fd >= 0 ? 1 : 0, 10);
    }
    line.service();
    return done();
}

// Everything the line's reader has for the door now.
inline std::string drain_line(pc::Line& line) {
    std::string out;
    uint8_t buffer[256];
    while (size_t got = line.read(buffer, sizeof buffer))
        out.append(reinterpret_cast<char*>(buffer), got);
    return out;
}

// Services `line`, collecting what it reads, until `expected` bytes came.
inline std::string read_from_line(pc::WaitableLine& line, size_t expected) {
    std::string out;
    pump_until(line, [&] {
        out += drain_line(line);
        return out.size() >= expected;
    });
    return out;
}

inline void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (sent <= 0) return;
        done += size_t(sent);
    }
}

inline void send_to_line(pc::WaitableLine& line, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        done +=
            line.write(reinterpret_cast<const uint8_t*>(bytes.data()) + done, bytes.size() - done);
    }
    line.service();
}

// Reads from `fd` until `expected` bytes came, end of file, or twenty seconds.
inline std::string read_fd(int fd, size_t expected, bool* end_of_file = nullptr) {
    std::string out;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    if (end_of_file) *end_of_file = false;
    while (out.size() < expected && std::chrono::steady_clock::now() < limit) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 20) <= 0) continue;
        char buffer[4096];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            if (end_of_file) *end_of_file = true;
            break;
        }
        out.append(buffer, size_t(got));
    }
    return out;
}

// Reads `fd` up to the end of a line (or end of file, or twenty seconds).
inline std::string read_line_fd(int fd) {
    std::string line;
    while (line.find('\n') == std::string::npos) {
        std::string more = read_fd(fd, 1);
        if (more.empty()) break;
        line += more;
    }
    return line;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

// What a telnet line sends first: WILL binary, echo, suppress-go-ahead;
// DO binary, suppress-go-ahead, terminal type, window size.
inline const std::string telnet_offers = bytes(
    {255, 251, 0, 255, 251, 1, 255, 251, 3, 255, 253, 0, 255, 253, 3, 255, 253, 24, 255, 253, 31});

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace host_test
