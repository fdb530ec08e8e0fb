// A 16550A UART (or an 8250/16450 without FIFOs) wired to a Line.
//
// The transmitter hands a byte written while it is idle to the line at once.
// On a line that sends only when serviced (the host's), bytes written after
// it wait in the FIFO (THRE clear) until time passes for the transmitter (the
// machine's waits and ticks, a read of LSR, DTR dropping, a FIFO reset) and
// then go to the line together, so a driver fills the FIFO in bursts; on
// others each byte goes at once. The
// receiver takes bytes from the line only as its FIFO (or, without one, its
// single buffer register) has room, so a slow program makes the line wait
// rather than lose input. An overrun can only happen in loop-back mode, where
// the UART feeds itself. The bit rate comes from the line, not the divisor
// latch; the divisor only sets the receiver's character time-out. At power on
// the port is as a BBS leaves it: 115 200 bps (divisor 1), 8 data bits, no
// parity, one stop bit. Both kinds have the scratch register (the 16450's).
// The transmitter-empty interrupt comes when THR (or the FIFO) empties and
// when IER's bit is switched on while THR is empty; reading IIR with it as
// the cause, or writing THR, acknowledges it.
//
// The register names below are the device's, for the PC and the host. The
// door's UART driver keeps its own (door/serial/uart_driver.h), since a DOS
// program sees only pc/dos.h; where they differ, the device reports more
// than the driver looks at (IIR C0h here, bit 7 alone there).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pc/clock.h"
#include "pc/line.h"
#include "pc/machine.h"

namespace pc {

// Register offsets from the UART's base address.
namespace uart_register {
constexpr uint8_t data = 0;              // RBR (read) / THR (write); DLL with DLAB
constexpr uint8_t interrupt_enable = 1;  // IER; DLM with DLAB
constexpr uint8_t interrupt_id = 2;      // IIR (read) / FCR (write)
constexpr uint8_t line_control = 3;      // LCR
constexpr uint8_t modem_control = 4;     // MCR
constexpr uint8_t line_status = 5;       // LSR
constexpr uint8_t modem_status = 6;      // MSR
constexpr uint8_t scratch = 7;           // SCR
}  // namespace uart_register

// IER bits.
namespace interrupt_enable {
constexpr uint8_t received_data = 0x01;
constexpr uint8_t transmitter_empty = 0x02;
constexpr uint8_t line_status = 0x04;
constexpr uint8_t modem_status = 0x08;
}  // namespace interrupt_enable

// IIR values: bit 0 clear while an interrupt is pending, bits 1-3 its cause,
// bits 6-7 set while the 16550A's FIFOs are on.
namespace interrupt_id {
constexpr uint8_t none_pending = 0x01;
constexpr uint8_t modem_status = 0x00;
constexpr uint8_t transmitter_empty = 0x02;
constexpr uint8_t received_data = 0x04;
constexpr uint8_t line_status = 0x06;
constexpr uint8_t character_timeout = 0x0C;
constexpr uint8_t fifos_enabled = 0xC0;  // bits 6 and 7, as a 16550A sets them
}  // namespace interrupt_id

// FCR bits.
namespace fifo_control {
constexpr uint8_t enable = 0x01;
constexpr uint8_t reset_receiver = 0x02;
constexpr uint8_t reset_transmitter = 0x04;
constexpr uint8_t trigger_mask = 0xC0;  // 00 = 1, 40h = 4, 80h = 8, C0h = 14 bytes
}  // namespace fifo_control

// LCR bits.
namespace line_control {
constexpr uint8_t eight_data_bits = 0x03;
constexpr uint8_t divisor_latch_access = 0x80;  // DLAB
}  // namespace line_control

// MCR bits.
namespace modem_control {
constexpr uint8_t dtr = 0x01;
constexpr uint8_t rts = 0x02;
constexpr uint8_t out1 = 0x04;
constexpr uint8_t out2 = 0x08;  // gates the IRQ to the PIC on a PC
constexpr uint8_t loop_back = 0x10;
}  // namespace modem_control

// LSR bits.
namespace line_status {
constexpr uint8_t data_ready = 0x01;
constexpr uint8_t overrun_error = 0x02;
constexpr uint8_t parity_error = 0x04;
constexpr uint8_t framing_error = 0x08;
constexpr uint8_t break_interrupt = 0x10;
constexpr uint8_t transmitter_holding_empty = 0x20;  // THRE
constexpr uint8_t transmitter_empty = 0x40;          // TEMT
constexpr uint8_t receiver_fifo_error = 0x80;
constexpr uint8_t errors = overrun_error | parity_error | framing_error | break_interrupt;
}  // namespace line_status

// MSR bits: changes in the low nibble (cleared when read), lines in the high.
namespace modem_status {
constexpr uint8_t delta_cts = 0x01;
constexpr uint8_t delta_dsr = 0x02;
constexpr uint8_t trailing_edge_ri = 0x04;
constexpr uint8_t delta_dcd = 0x08;
constexpr uint8_t cts = 0x10;
constexpr uint8_t dsr = 0x20;
constexpr uint8_t ri = 0x40;
constexpr uint8_t dcd = 0x80;
constexpr uint8_t deltas = 0x0F;
}  // namespace modem_status

constexpr int uart_fifo_size = 16;

class Uart {
  public:
    Uart(UartKind kind, Line* line);
    ~Uart();
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    // Register access at base + offset (0-7); DLAB selects the divisor latch.
    uint8_t read(uint8_t offset);
    void write(uint8_t offset, uint8_t value);

    // The IRQ output as the PC sees it: an interrupt is pending and MCR OUT2 is
    // set (in loop-back mode OUT2 is held inactive, so the IRQ is blocked).
    // Kept up to date by every call that changes the chip, so the machine may
    // look at it after each port access for the price of a load.
    bool irq_asserted() const { return irq_output_; }

    // Moves bytes between the line and the FIFOs and samples the modem lines.
    // The line's own host I/O and next event are the machine's business, as
    // its Waitable.
    void update(Nanos now);
    // Hands what the transmitter holds to the line, as time passing would;
    // true when the line took any of it.
    bool catch_up_transmitter();
    // When the receiver's character time-out falls due, if one is running.
    std::optional<Nanos> next_event(Nanos now);

    Line* line() const { return line_; }
    // The program has raised DTR or OUT2 outside loop-back: it means to use
    // the port, not just to look at it.
    bool driven() const;
    UartKind kind() const { return kind_; }

  private:
    uint8_t read_register(uint8_t offset);
    void refresh_irq_output();

    UartKind kind_;
    Line* line_;
    struct State;
    std::unique_ptr<State> state_;
    bool irq_output_ = false;
};

}  // namespace pc
