// The host's answers to the PC about its wiring: inherited sockets, ports with no line.
#include "host/port_wiring.h"

#include "host/exit_codes.h"
#include "host/open_line.h"
#include "host/socket_line.h"

namespace host {

// Answers the PC when a program asks for an inherited socket or opens a port that has no line.
// Both answers share socket_error_: open_socket stores why a handle was refused, and unwired
// quotes it in its message. An opened line is owned by the caller's list, so the pointer returned
// stays good as long as that list keeps it.
pc::Line* PortWiring::open_socket(int handle) {
    if (!check_socket(handle, socket_error_)) return nullptr;
    LineSetting setting = socket_;
    setting.fd = handle;
    std::string error;
    auto line = open_line("DOOR32.SYS", setting, error, nullptr);
    if (!line) return nullptr;
    lines_.push_back(std::move(line));
    return lines_.back().get();
}

int PortWiring::unwired(const pc::UnwiredPort& port) {
    // Zero lets the program run on; any other value is the exit code that ends it.
    if (checks_ != WiringChecks::strict) return 0;
    if (port.kind == pc::UnwiredPort::Kind::fossil) {
        // Kept apart from message_ because the program goes on: the hint is printed after its own
        // output, whatever its exit code.
        hint_ = unwired_port_message(port, socket_error_);
        return 0;
    }
    message_ = unwired_port_message(port, socket_error_);
    return exit_code::unwired_port;
}

std::string unwired_port_message(const pc::UnwiredPort& port, const std::string& socket_error) {
    const std::string n = std::to_string(port.number);
    switch (port.kind) {
    case pc::UnwiredPort::Kind::com:
        return "the drop file (or PORT) names COM" + n +
               ", but no line is attached to it; set PEST_COM" + n +
               " to the caller's line, for instance PEST_COM" + n + "=stdio";
    case pc::UnwiredPort::Kind::fossil:
        return "PORT:F:" + n + " names FOSSIL port " + n +
               ", but no FOSSIL driver serves it; set PEST_FOSSIL to serve it, for instance "
               "PEST_FOSSIL=" +
               n + ":fd:3,telnet";
    case pc::UnwiredPort::Kind::socket:
        return "DOOR32.SYS names socket handle " + n + ", but " + socket_error +
               "; have the board hand the caller's socket to the door as descriptor " + n;
    }
    // Reached only by a kind outside the enumeration, as each case above returns.
    return {};
}

}  // namespace host
