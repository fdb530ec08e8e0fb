// The host's answers to the PC about its wiring: inherited sockets, ports with no line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/run_machine.h"
#include "host/settings.h"
#include "pc/wiring.h"

namespace host {

class PortWiring : public pc::Wiring {
  public:
    // Lines opened for inherited sockets join `lines`, which outlives the run;
    // `socket` says what they speak (PEST_DOOR32).
    PortWiring(std::vector<std::unique_ptr<pc::Line>>& lines, WiringChecks checks,
               const LineSetting& socket = door32_socket_default())
        : lines_(lines), checks_(checks), socket_(socket) {}

    // A line on the socket, telnet unless set raw; nullptr when `handle` is
    // not a connected one.
    pc::Line* open_socket(int handle) override;
    // With strict checks, ends the program with exit_code::unwired_port,
    // keeping a message that names the port and the setting that would
    // attach a line to it; else lets it run on. A FOSSIL port is never
    // ended here: the program asks the driver, finds none, and says so
    // itself; the message is kept as a hint.
    int unwired(const pc::UnwiredPort& port) override;

    // The message of the fault that ended the program; "" when none did.
    const std::string& message() const { return message_; }
    // What would have served a FOSSIL port that the program found no driver
    // for; "" when it found one for every port it asked.
    const std::string& hint() const { return hint_; }

  private:
    std::vector<std::unique_ptr<pc::Line>>& lines_;
    WiringChecks checks_;
    LineSetting socket_;
    std::string message_;
    std::string hint_;
    std::string socket_error_;
};

// What is said about a port with nothing attached; `socket_error` says why
// an inherited socket would not open.
std::string unwired_port_message(const pc::UnwiredPort& port, const std::string& socket_error);

}  // namespace host
