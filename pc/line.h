// The line side of a serial port: what a UART or FOSSIL port is wired to.
//
// A line is a small character device: bytes in and out and the modem-control
// lines, nothing more; none of its operations blocks. A line that has host
// I/O to do or a clock of its own is also a Waitable (pc/waitable.h). Host
// backends (host/) and the scripted caller of the tests implement it.
#pragma once

#include <cstddef>
#include <cstdint>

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

    // Takes up to `max` bytes that have arrived from the far end.
    virtual size_t read(uint8_t* buffer, size_t max) = 0;
    // Bytes waiting to be read.
    virtual size_t available() = 0;
    // Offers bytes for the far end; returns how many were taken (0 when the
    // line has no room now).
    virtual size_t write(const uint8_t* data, size_t count) = 0;

    virtual ModemStatus modem_status() = 0;
    virtual void set_dtr(bool on) = 0;
    virtual void set_rts(bool on) = 0;
};

}  // namespace pc
