// Loopback TCP for tests: dialling a port on 127.0.0.1, and a port of the test's own there.
#include "tests/support/loopback.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace pest_test {

namespace {

// Makes IPv4 stream sockets on the loopback address, either dialling a port or binding one the
// system picks. Both ways build their address here, where port 0 asks for any free port. A
// descriptor handed out belongs to the caller, who closes it; after a failure it is closed here.
sockaddr_in loopback_address(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int dial_once(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback_address(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// The first try is made before the limit is looked at, so zero patience still dials once. Each try
// uses a new socket, as one whose connect failed is not reusable portably.
int dial_loopback(uint16_t port, std::chrono::milliseconds patience) {
    auto limit = std::chrono::steady_clock::now() + patience;
    int fd = dial_once(port);
    while (fd < 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fd = dial_once(port);
    }
    return fd;
}

LoopbackSocket bind_loopback(bool listening) {
    LoopbackSocket result;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    socklen_t size = sizeof address;
    // getsockname() must follow bind(): it overwrites the 0 in `address` with the port picked.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        (listening && ::listen(fd, 1) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return result;
    }
    result.fd = fd;
    result.port = ntohs(address.sin_port);
    return result;
}

}  // namespace pest_test
