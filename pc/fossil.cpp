// The FOSSIL driver's int 14h calls, and the plain BIOS's answer without one.
#include "pc/fossil.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

#include "pc/uart.h"

namespace pc {

namespace {

namespace function {
constexpr uint8_t set_speed = 0x00;
constexpr uint8_t transmit = 0x01;
constexpr uint8_t receive = 0x02;
constexpr uint8_t status = 0x03;
constexpr uint8_t initialise = 0x04;
constexpr uint8_t deinitialise = 0x05;
constexpr uint8_t set_dtr = 0x06;
constexpr uint8_t flush_output = 0x08;
constexpr uint8_t purge_output = 0x09;
constexpr uint8_t purge_input = 0x0A;
constexpr uint8_t transmit_no_wait = 0x0B;
constexpr uint8_t peek = 0x0C;
constexpr uint8_t initialise_extended = 0x1C;
constexpr uint8_t deinitialise_extended = 0x1D;
}  // namespace function

constexpr uint16_t signature = 0x1954;
constexpr uint8_t highest_function = 0x1D;
constexpr uint8_t revision = 5;
constexpr uint16_t nothing_waiting = 0xFFFF;

// Line status (AH of the status answer).
namespace fossil_line_status {
constexpr uint8_t input_waiting = 0x01;
[[maybe_unused]] constexpr uint8_t overrun = 0x02;  // never reported: nothing overruns
constexpr uint8_t output_room = 0x20;
constexpr uint8_t output_empty = 0x40;
constexpr uint8_t timeout = 0x80;
}  // namespace fossil_line_status

// Modem status (AL) has the UART's MSR line bits, and bit 3 always set.
constexpr uint8_t modem_status_always_set = 0x08;

constexpr size_t transmit_buffer_size = 4096;
// A waiting call gives up when its line has made no progress for this long,
// so a line held back for good cannot hang the program.
constexpr Nanos stall_limit = 30 * nanos_per_second;
constexpr int wait_limit = 100'000;  // and after this many waits in any case

}  // namespace

struct FossilDriver::State {
    struct Port {
        Line* line = nullptr;
        std::deque<uint8_t> transmit;
        std::optional<uint8_t> read_ahead;
    };
    std::map<int, Port> ports;
    std::function<void()> wait;
    Nanos now = 0;  // as the last service saw it

    static bool carrier(Port& port) { return port.line->modem_status().dcd; }

    static void pump(Port& port) {
        uint8_t buffer[256];
        while (!port.transmit.empty()) {
            const size_t n = std::min(port.transmit.size(), sizeof buffer);
            std::copy_n(port.transmit.begin(), n, buffer);
            const size_t taken = port.line->write(buffer, n);
            port.transmit.erase(port.transmit.begin(),
                                port.transmit.begin() + std::ptrdiff_t(taken));
            if (taken < n) break;
        }
        if (!port.read_ahead) {
            uint8_t byte;
            if (port.line->read(&byte, 1) == 1) port.read_ahead = byte;
        }
    }

    // Waits until `done` holds; false when the carrier went, the line stalled
    // or no wait is possible.
    template <typename Done>
    bool wait_until(Port& port, Done done) {
        pump(port);
        Nanos progress_at = now;
        size_t waiting = port.transmit.size();
        for (int i = 0; !done(); ++i) {
            if (!wait || !carrier(port) || i == wait_limit || now - progress_at >= stall_limit)
                return false;
            wait();
            pump(port);
            if (port.transmit.size() != waiting) {
                waiting = port.transmit.size();
                progress_at = now;
            }
        }
        return true;
    }

    static uint16_t status_of(Port& port) {
        pump(port);
        const ModemStatus m = port.line->modem_status();
        uint8_t al = modem_status_always_set;
        al |= m.cts ? modem_status::cts : 0;
        al |= m.dsr ? modem_status::dsr : 0;
        al |= m.ri ? modem_status::ri : 0;
        al |= m.dcd ? modem_status::dcd : 0;
        uint8_t ah = 0;
        if (port.read_ahead) ah |= fossil_line_status::input_waiting;
        if (port.transmit.size() < transmit_buffer_size) ah |= fossil_line_status::output_room;
        if (port.transmit.empty()) ah |= fossil_line_status::output_empty;
        return uint16_t(ah << 8 | al);
    }
};

FossilDriver::FossilDriver() : state_(std::make_unique<State>()) {}
FossilDriver::~FossilDriver() = default;

void FossilDriver::add_port(int port, Line* line) {
    State::Port& p = state_->ports[port];
    p = {};
    p.line = line;
}

bool FossilDriver::serves(int port) const {
    const auto found = state_->ports.find(port);
    return found != state_->ports.end() && found->second.line != nullptr;
}

int FossilDriver::first_free_port() const {
    int port = 0;
    while (serves(port)) ++port;
    return port;
}

void FossilDriver::set_wait(std::function<void()> wait) { state_->wait = std::move(wait); }

void FossilDriver::handle(dos::Regs& regs) {
    const auto found = state_->ports.find(regs.dx);
    if (found == state_->ports.end() || found->second.line == nullptr)
        return;  // a port the driver does not serve: registers come back as they went
    State::Port& port = found->second;
    State& s = *state_;

    switch (regs.ah()) {
    case function::set_speed:
    case function::status: regs.ax = State::status_of(port); break;
    case function::transmit: {
        const bool room =
            s.wait_until(port, [&] { return port.transmit.size() < transmit_buffer_size; });
        if (room) {
            port.transmit.push_back(regs.al());
            State::pump(port);
        }
        regs.ax = State::status_of(port);
        if (!room) regs.set_ah(regs.ah() | fossil_line_status::timeout);
        break;
    }
    case function::transmit_no_wait:
        State::pump(port);
        if (port.transmit.size() < transmit_buffer_size) {
            port.transmit.push_back(regs.al());
            State::pump(port);
            regs.ax = 1;
        } else {
            regs.ax = 0;
        }
        break;
    case function::receive:
        if (s.wait_until(port, [&] { return port.read_ahead.has_value(); })) {
            regs.ax = *port.read_ahead;
            port.read_ahead.reset();
            State::pump(port);
        } else {
            regs.ax = uint16_t(fossil_line_status::timeout << 8);
        }
        break;
    case function::peek:
        State::pump(port);
        regs.ax = port.read_ahead ? *port.read_ahead : nothing_waiting;
        break;
    case function::initialise:
    case function::initialise_extended:
        port.line->set_dtr(true);
        regs.ax = signature;
        regs.set_bl(highest_function);
        regs.set_bh(revision);
        break;
    case function::deinitialise:
    case function::deinitialise_extended: break;  // DTR stays as it is
    case function::set_dtr: port.line->set_dtr(regs.al() != 0); break;
    case function::flush_output: s.wait_until(port, [&] { return port.transmit.empty(); }); break;
    case function::purge_output: port.transmit.clear(); break;
    case function::purge_input: {
        port.read_ahead.reset();
        uint8_t buffer[256];
        while (port.line->read(buffer, sizeof buffer) != 0) {
        }
        break;
    }
    default: break;
    }
}

void FossilDriver::update(Nanos now) {
    state_->now = std::max(state_->now, now);
    for (auto& [number, port] : state_->ports)
        if (port.line != nullptr) State::pump(port);
}

// The plain BIOS serial services, with no UART answering behind them: every
// transfer times out and the status shows nothing attached.
void plain_bios_serial(dos::Regs& regs) {
    switch (regs.ah()) {
    case 0x00:
    case 0x03:
        regs.ax =
            uint16_t((fossil_line_status::output_room | fossil_line_status::output_empty) << 8);
        break;
    case 0x01: regs.set_ah(fossil_line_status::timeout); break;
    case 0x02: regs.ax = uint16_t(fossil_line_status::timeout << 8); break;
    default: break;  // functions the BIOS does not have leave AX alone
    }
}

}  // namespace pc
