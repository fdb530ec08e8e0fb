// The line side of a serial port: what a UART or FOSSIL port is wired to.
//
// A line is a small character device: bytes in and out, the modem-control
// lines, and a way for the machine to wait on it. Host backends (host/) and
// the scripted caller of the tests (tests/support/memory_line.h) implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/clock.h"

namespace pc {

struct ModemStatus {
    bool cts = false;  // clear to send
    bool dsr = false;  // data set ready
    bool dcd = false;  // carrier detect
    bool ri = false;   // ring indicator
};

class Line {
  public:
    virtual ~Line() = default;

    // Takes up to `max` bytes that have arrived from the far end; never blocks.
    virtual size_t read(uint8_t* buffer, size_t max) = 0;
    // Bytes waiting to be read.
    virtual size_t available() = 0;
    // Offers bytes for the far end; returns how many were taken (0 when the
    // line has no room now). Never blocks.
    virtual size_t write(const uint8_t* data, size_t count) = 0;

    virtual ModemStatus modem_status() = 0;
    virtual void set_dtr(bool on) = 0;
    virtual void set_rts(bool on) = 0;

    // Host I/O happens here, not in read/write, so output is gathered into
    // few system calls. The machine calls it at its waits and ticks: for a
    // line with a wait handle only when the handle has reported something
    // (input, room asked for with wants_room, a hang-up), for one without at
    // every wait and tick.
    virtual void service() {}

    // A host descriptor that becomes readable when input arrives (-1: none),
    // and whether the line waits for room to send what it has gathered. Both
    // are asked before each poll.
    virtual int wait_handle() const { return -1; }
    virtual bool wants_room() const { return false; }

    // For lines driven by the machine's clock: the time at which something
    // will next change (a byte arrives, room appears, carrier drops).
    virtual std::optional<Nanos> next_event(Nanos now) {
        (void)now;
        return std::nullopt;
    }
};

}  // namespace pc
