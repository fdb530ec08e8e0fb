// A caller on a TCP connection, with telnet if asked.
#include "host/socket_line.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Echo is felt key by key, and the line gathers output itself.
void send_small_packets_at_once(int fd) {
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string address_text(const std::string& host, uint16_t port) {
    // Only an IPv6 literal has a colon in the host, and its brackets keep the port apart: "::1"
    // with port 23 gives "[::1]:23", "localhost" gives "localhost:23".
    bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// On success the caller owns the list and must free it with freeaddrinfo; nullptr means `error` is
// set and there is nothing to free.
addrinfo* resolve(const std::string& host, uint16_t port, bool passive, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) {
        // getaddrinfo returns codes of its own, which strerror does not know.
        error = "cannot find " + host + ": " + ::gai_strerror(status);
        return nullptr;
    }
    return found;
}

}  // namespace

SocketLine::SocketLine(int fd, bool telnet)
    : DescriptorLine(fd, fd, Calls::never_block), telnet_(telnet) {
    // The offers already hold raw IAC bytes in wire form. Queued in the constructor, they come
    // ahead of anything the door writes.
    if (telnet_) add_output(codec_.open_session());
}

SocketLine::~SocketLine() {
    // Waiting output needs the descriptor, so this comes before the close. Input and output are
    // the same descriptor, so it is closed once.
    drain(2000);
    ::close(input_fd());
}

ssize_t SocketLine::receive(uint8_t* buffer, size_t max) {
    // MSG_DONTWAIT applies to this call alone. O_NONBLOCK would also change any duplicate of the
    // descriptor, such as one the board still holds.
    return ::recv(input_fd(), buffer, max, MSG_DONTWAIT);
}

ssize_t SocketLine::send(const uint8_t* data, size_t count) {
    // With MSG_NOSIGNAL a connection the caller has closed gives EPIPE; a SIGPIPE would end the
    // process by default.
    return ::send(output_fd(), data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void SocketLine::take_received(const uint8_t* bytes, size_t count) {
    if (!telnet_) {
        DescriptorLine::take_received(bytes, count);
        return;
    }
    // decode appends to both strings, so without clearing them the previous bytes would be
    // delivered and answered again.
    decoded_.clear();
    replies_.clear();
    codec_.decode(bytes, count, decoded_, replies_);
    add_input(decoded_);
    // The replies are whole telnet commands. Doubling their IACs, as put_output does for the
    // door's bytes, would turn them into data.
    add_own_output(replies_);
}

size_t SocketLine::put_output(const uint8_t* data, size_t count, size_t room) {
    if (!telnet_) return DescriptorLine::put_output(data, count, room);
    // The result counts the door's bytes, not wire bytes: a single IAC byte with room for 1 gives
    // 0, since it needs 2.
    return TelnetCodec::encode(data, count, room, outgoing());
}

// The door hangs up: what it sent goes out, then the connection ends for
// both sides, the board's copy of a handed-over socket included.
void SocketLine::dtr_dropped() {
    if (!connected()) return;
    // This must come before the shutdown, after which nothing more can be sent.
    flush_output();
    ::shutdown(input_fd(), SHUT_RDWR);
    lose_connection();
}

TcpListener::~TcpListener() {
    // fd_ is -1 until open succeeds and again once a caller is accepted, so only a socket still
    // listening is closed here.
    if (fd_ >= 0) ::close(fd_);
}

bool TcpListener::open(const std::string& host, uint16_t port, std::string& error) {
    addrinfo* found = resolve(host, port, true, error);
    if (found == nullptr) return false;
    int last_errno = 0;
    // Stops at the first address that can be bound, so a name with both an IPv6 and an IPv4
    // address is listened to on one of them.
    for (addrinfo* entry = found; entry != nullptr && fd_ < 0; entry = entry->ai_next) {
        int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, entry->ai_addr, entry->ai_addrlen) != 0 || ::listen(fd, 1) != 0) {
            // Saved before close, which may change errno; the message reports the last address
            // that failed.
            last_errno = errno;
            ::close(fd);
            continue;
        }
        fd_ = fd;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) {
        error = "cannot listen on " + address_text(host, port) + ": " + std::strerror(last_errno);
        return false;
    }
    // The port is read back from the socket because for port 0 the system chooses one.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                              : reinterpret_cast<sockaddr_in&>(bound).sin_port);
    return true;
}

int TcpListener::accept_caller(std::string& error) {
    int fd;
    // A signal arriving during the wait interrupts accept4 without a caller, so the wait begins
    // again.
    do {
        fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::string("cannot take the call: ") + std::strerror(errno);
        return -1;
    }
    // One caller per run: nobody else may dial in.
    ::close(fd_);
    // Keeps the destructor from closing this number again, when it may belong to another
    // descriptor.
    fd_ = -1;
    send_small_packets_at_once(fd);
    return fd;
}

int connect_to(const std::string& host, uint16_t port, std::string& error) {
    addrinfo* found = resolve(host, port, false, error);
    if (found == nullptr) return -1;
    int connected = -1;
    int last_errno = 0;
    // Addresses are tried in the resolver's order, each with a blocking connect, until one
    // answers.
    for (addrinfo* entry = found; entry != nullptr && connected < 0; entry = entry->ai_next) {
        int fd = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        if (::connect(fd, entry->ai_addr, entry->ai_addrlen) != 0) {
            last_errno = errno;
            ::close(fd);
            continue;
        }
        connected = fd;
    }
    ::freeaddrinfo(found);
    if (connected < 0) {
        error = "cannot connect to " + address_text(host, port) + ": " + std::strerror(last_errno);
        return -1;
    }
    send_small_packets_at_once(connected);
    // The descriptor now belongs to the caller of this function, who must close it.
    return connected;
}

bool check_socket(int fd, std::string& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = "descriptor " + std::to_string(fd) + " is not open";
        return false;
    }
    if (!S_ISSOCK(status.st_mode)) {
        error = "descriptor " + std::to_string(fd) + " is not a socket";
        return false;
    }
    // Done only once the descriptor is known to be a socket. It stays open whatever the result of
    // the check.
    send_small_packets_at_once(fd);
    return true;
}

}  // namespace host
