// Loopback TCP for tests: dialling a port on 127.0.0.1, and a port of the test's own there.
#pragma once

#include <chrono>
#include <cstdint>

namespace pest_test {

// A TCP connection to 127.0.0.1:`port`; -1 when nobody answers. With a
// `patience`, a refused call is tried again every 10 ms until it runs out,
// for a listener that is still starting.
int dial_loopback(uint16_t port, std::chrono::milliseconds patience = std::chrono::milliseconds(0));

// A TCP socket (close-on-exec) on a port of 127.0.0.1 that the system picks,
// listening when `listening`; `fd` is -1 when that failed. A port held so is
// nobody else's until it is closed.
struct LoopbackSocket {
    int fd = -1;
    uint16_t port = 0;
};
LoopbackSocket bind_loopback(bool listening);

}  // namespace pest_test
