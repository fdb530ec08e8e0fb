// A caller on a TCP connection: one that dialled in to us (listen), one we
// dialled (connect), or one the board handed over (fd), with telnet if asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/descriptor_line.h"
#include "host/telnet.h"

namespace host {

// Carrier is the connection; dropping DTR hangs it up.
class SocketLine final : public DescriptorLine {
  public:
    SocketLine(int fd, bool telnet);
    ~SocketLine() override;
    SocketLine(const SocketLine&) = delete;
    SocketLine& operator=(const SocketLine&) = delete;

    const TelnetCodec* telnet() const { return telnet_ ? &codec_ : nullptr; }

    // Every byte the door sends passes here: the wire form is made in the
    // same call.
    size_t write(const uint8_t* data, size_t count) override {
        return DescriptorLine::write(data, count);
    }

  private:
    ssize_t receive(uint8_t* buffer, size_t max) override;
    ssize_t send(const uint8_t* data, size_t count) override;
    void take_received(const uint8_t* bytes, size_t count) override;
    size_t put_output(const uint8_t* data, size_t count, size_t room) override;
    void dtr_dropped() override;

    bool telnet_;
    TelnetCodec codec_;
    // What the codec made of the last bytes from the caller, kept to reuse.
    std::string decoded_;
    std::string replies_;
};

// A TCP address that waits for one caller.
class TcpListener {
  public:
    TcpListener() = default;
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool open(const std::string& host, uint16_t port, std::string& error);
    uint16_t port() const { return port_; }
    // Waits for the caller; returns the connection's descriptor, or -1.
    int accept_caller(std::string& error);

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Dials HOST:PORT; returns the connection's descriptor, or -1.
int connect_to(const std::string& host, uint16_t port, std::string& error);

// Checks that `fd` is an open socket handed over by the board.
bool check_socket(int fd, std::string& error);

}  // namespace host
