// A 16550A UART (or an 8250/16450 without FIFOs) wired to a Line.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/clock.h"
#include "pc/line.h"
#include "pc/machine.h"

namespace pc {

class Uart {
public:
    Uart(UartKind kind, Line* line);

    // Register access at base + offset (0-7); DLAB selects the divisor latch.
    uint8_t read(uint8_t offset);
    void write(uint8_t offset, uint8_t value);

    // The IRQ output as the PC sees it: an interrupt is pending and MCR OUT2 is set.
    bool irq_asserted() const;

    // Moves bytes between the line and the FIFOs and samples the modem lines.
    void service(Nanos now);
    std::optional<Nanos> next_event(Nanos now);

    Line* line() const { return line_; }
    UartKind kind() const { return kind_; }

private:
    UartKind kind_;
    Line* line_;
    // The register model is private to uart.cpp's owner; it may add members.
    struct State;
    State* state_ = nullptr;

public:
    ~Uart();
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;
};

}  // namespace pc
