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
// the cause, or writing THR, acknowledges it. As on a 16550A with its FIFOs
// on, a FIFO that empties because its one byte went on to the shift register
// raises it only when time next passes for the transmitter, and not at all
// if THR is written first.
//
// The register names below are the device's, for the PC and the host. The
// door's UART driver keeps its own (door/serial/uart_driver.h), since a DOS
// program sees only pc/dos.h; where they differ, the device reports more
// than the driver looks at (IIR C0h here, bit 7 alone there).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/clock.h"
#include "pc/line.h"
#include "pc/machine.h"

namespace pc {

class Waitable;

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

// The interrupt causes a UART keeps pending, as a bit set: each on the IER
// bit that enables it, and the character time-out, enabled with received
// data, on a bit of its own.
namespace interrupt_cause {
constexpr uint8_t received_data = interrupt_enable::received_data;
constexpr uint8_t transmitter_empty = interrupt_enable::transmitter_empty;
constexpr uint8_t line_status = interrupt_enable::line_status;
constexpr uint8_t modem_status = interrupt_enable::modem_status;
constexpr uint8_t character_timeout = 0x10;

// The causes each IER value (its low four bits) enables, so that a write of
// IER is a load.
inline constexpr std::array<uint8_t, 16> enabled_by_ier = [] {
    std::array<uint8_t, 16> table{};
    for (unsigned ier = 0; ier < table.size(); ++ier)
        table[ier] = (ier & received_data) ? uint8_t(ier | character_timeout) : uint8_t(ier);
    return table;
}();
}  // namespace interrupt_cause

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

// The cause IIR names for a set of enabled pending causes, in the chip's
// order: line status, received data, character time-out, transmitter empty,
// modem status.
constexpr uint8_t highest_cause(unsigned causes) {
    if (causes & interrupt_cause::line_status) return line_status;
    if (causes & interrupt_cause::received_data) return received_data;
    if (causes & interrupt_cause::character_timeout) return character_timeout;
    if (causes & interrupt_cause::transmitter_empty) return transmitter_empty;
    if (causes & interrupt_cause::modem_status) return modem_status;
    return none_pending;
}

// The same for every set, so that a read of IIR is a load.
inline constexpr std::array<uint8_t, interrupt_cause::character_timeout << 1> for_causes = [] {
    std::array<uint8_t, interrupt_cause::character_timeout << 1> ids{};
    for (unsigned causes = 0; causes < ids.size(); ++causes) ids[causes] = highest_cause(causes);
    return ids;
}();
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
    Uart(const Uart&) = delete;
    Uart& operator=(const Uart&) = delete;

    // Register access at base + offset (0-7); DLAB selects the divisor latch.
    // What a driver does for every byte it sends, a write of THR or of IER,
    // is inline, and so are the reads below that its interrupt handler makes;
    // the rest is in uart.cpp.
    uint8_t read(uint8_t offset);
    void write(uint8_t offset, uint8_t value) {
        if (!dlab()) {
            switch (offset & 7) {
            case uart_register::data: write_transmitter(value); return;
            case uart_register::interrupt_enable: write_interrupt_enable(value); return;
            default: break;
            }
        }
        write_register(offset, value);
    }

    // IIR and MSR, which DLAB leaves in place: the reads a driver's
    // interrupt handler makes for every interrupt (IIR first and last, MSR
    // for CTS).
    uint8_t read_interrupt_id() {
        const uint8_t cause = interrupt_id::for_causes[causes_ & enabled_causes_];
        if (cause == interrupt_id::transmitter_empty)
            causes_ &= uint8_t(~interrupt_cause::transmitter_empty);  // reading IIR acknowledges it
        return uint8_t(cause | fifo_id_bits_);
    }
    uint8_t read_modem_status() {
        sample_modem_lines();
        const uint8_t msr = msr_lines_ | msr_deltas_;
        msr_deltas_ = 0;
        causes_ &= uint8_t(~interrupt_cause::modem_status);
        return msr;
    }

    // The writes a driver makes for every byte, when the chip's own state is
    // all they change: IER, and THR while the transmitter holds what it is
    // given. False, with nothing done, for any other write.
    bool write_within_chip(uint8_t offset, uint8_t value) {
        if (dlab()) return false;
        if (offset == uart_register::interrupt_enable) {
            write_interrupt_enable(value);
            return true;
        }
        if (offset != uart_register::data || !transmitter_holds_) return false;
        write_transmitter(value);
        return true;
    }

    // The IRQ output as the PC sees it: an interrupt is pending and MCR OUT2 is
    // set (in loop-back mode OUT2 is held inactive, so the IRQ is blocked).
    // Every call that changes the chip keeps the causes up to date, so the
    // machine may look at it after each port access for the price of an AND.
    bool irq_asserted() const { return (causes_ & enabled_causes_ & irq_gate_) != 0; }

    // Moves bytes between the line and the FIFOs and samples the modem lines.
    // The line's own host I/O and next event are the machine's business, as
    // its Waitable.
    void update(Nanos now);
    // Hands what the transmitter holds to the line, as time passing would;
    // true when the line took any of it or a delayed interrupt came due.
    bool catch_up_transmitter() {
        if (transmit_.empty() && !transmitter_interrupt_delayed_) [[likely]] {
            transmitter_holds_ = false;
            return false;
        }
        return transmitter_caught_up();
    }
    // When the receiver's character time-out falls due, if one is running.
    std::optional<Nanos> next_event(Nanos now);

    Line* line() const { return line_; }
    // The program has raised DTR or OUT2 outside loop-back: it means to use
    // the port, not just to look at it.
    bool driven() const;
    UartKind kind() const { return kind_; }

  private:
    // A 16-byte FIFO (the 8250's single register uses its first place): a ring
    // in the chip's own fixed storage, so moving a byte costs a few stores.
    class Fifo {
      public:
        uint8_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        uint8_t front() const { return bytes_[head_]; }
        void push_back(uint8_t byte) {
            bytes_[(head_ + count_) & index_mask] = byte;
            ++count_;
        }
        void pop_front() { drop_front(1); }
        // Emptied, the ring starts again at its first place, so that what a
        // transmitter fills it with next lies in one piece.
        void drop_front(uint8_t n) {
            count_ = uint8_t(count_ - n);
            head_ = count_ == 0 ? 0 : uint8_t((head_ + n) & index_mask);
        }
        // The bytes held, oldest first, in one piece: where the ring wraps
        // they are copied to `spare` (room for a whole FIFO) first.
        const uint8_t* front_run(uint8_t* spare) const;
        void clear() { head_ = count_ = 0; }

      private:
        static constexpr uint8_t index_mask = uart_fifo_size - 1;
        static_assert((uart_fifo_size & index_mask) == 0, "the ring's index wraps with a mask");
        uint8_t bytes_[uart_fifo_size] = {};
        uint8_t head_ = 0;
        uint8_t count_ = 0;
    };

    bool dlab() const { return (lcr_ & line_control::divisor_latch_access) != 0; }
    bool fifos_on() const { return (fcr_ & fifo_control::enable) != 0; }
    bool loop_back() const { return (mcr_ & modem_control::loop_back) != 0; }

    void write_transmitter(uint8_t value) {
        causes_ &= uint8_t(~interrupt_cause::transmitter_empty);
        if (!transmitter_holds_) {
            start_transmitter(value);
            return;
        }
        if (transmit_.size() < capacity_) transmit_.push_back(value);
    }
    void write_interrupt_enable(uint8_t value) {
        const uint8_t switched_on = uint8_t(value & ~ier_);
        ier_ = value & ier_bits;
        enabled_causes_ = interrupt_cause::enabled_by_ier[ier_];
        // Enabling the transmitter-empty interrupt while THR is empty raises
        // it at once; drivers switch the bit off and on to start sending.
        if ((switched_on & interrupt_enable::transmitter_empty) && transmit_.empty())
            causes_ |= interrupt_cause::transmitter_empty;
    }

    // The changes pending in MSR, and with them its cause, only change as
    // the lines do.
    void sample_modem_lines() {
        const uint8_t lines = modem_lines();
        if (lines != msr_lines_) [[unlikely]]
            modem_lines_changed(lines);
    }
    uint8_t modem_lines() const {
        if (loop_back()) [[unlikely]]
            return looped_lines();
        if (line_ == nullptr) return 0;
        const ModemStatus status = line_->modem_status();
        return uint8_t((status.cts ? modem_status::cts : 0) | (status.dsr ? modem_status::dsr : 0) |
                       (status.ri ? modem_status::ri : 0) | (status.dcd ? modem_status::dcd : 0));
    }
    // In loop-back mode the modem outputs feed the inputs: RTS to CTS, DTR
    // to DSR, OUT1 to RI, OUT2 to DCD.
    uint8_t looped_lines() const {
        return uint8_t((mcr_ & modem_control::rts ? modem_status::cts : 0) |
                       (mcr_ & modem_control::dtr ? modem_status::dsr : 0) |
                       (mcr_ & modem_control::out1 ? modem_status::ri : 0) |
                       (mcr_ & modem_control::out2 ? modem_status::dcd : 0));
    }

    void write_register(uint8_t offset, uint8_t value);
    void start_transmitter(uint8_t value);
    void write_modem_control(uint8_t value);
    void write_fifo_control(uint8_t value);
    uint8_t read_receiver();
    uint8_t read_line_status();

    void receive_byte(uint8_t byte);
    void receiver_level_changed();
    void fill_receiver();
    [[gnu::always_inline]] void drain_transmitter();
    bool transmitter_caught_up();
    void modem_lines_changed(uint8_t lines);
    void pass_modem_outputs();
    void check_character_timeout();
    bool nothing_on_the_way() const;
    Nanos character_timeout() const;

    static constexpr uint8_t ier_bits = 0x0F;

    UartKind kind_;
    Line* line_;
    const Waitable* far_end_;  // the line as the machine waits on it, if it is one
    // The line sends what it is given only when serviced (asked once: a
    // line's kind does not change while it is wired).
    bool line_sends_when_serviced_;

    // The pending causes (interrupt_cause bits). The transmitter-empty and
    // time-out bits are those conditions themselves; the others follow the
    // receiver's level, LSR's errors and MSR's changes wherever they change.
    uint8_t causes_ = 0;
    uint8_t enabled_causes_ = 0;  // interrupt_cause::enabled_by_ier[IER]
    uint8_t irq_gate_ = 0;        // all ones while OUT2 reaches the PIC, else none
    // A byte has gone to the line since the transmitter last caught up, on a
    // line that sends only when serviced and outside loop-back: it counts as
    // still shifting out, so the bytes written meanwhile wait in the FIFO
    // until the next catch-up and go to the line together.
    bool transmitter_holds_ = false;
    // The FIFO emptied as its one byte went to the shift register: the
    // transmitter-empty interrupt waits for the next catch-up.
    bool transmitter_interrupt_delayed_ = false;
    uint8_t capacity_ = 1;       // the FIFO's size, or one byte while it is off
    uint8_t receive_level_ = 1;  // the receiver's interrupt level, kept as FCR is written

    Fifo receive_;   // RBR, or the receiver FIFO
    Fifo transmit_;  // THR, or the transmitter FIFO
    uint8_t last_received_ = 0;
    uint8_t ier_ = 0;
    uint8_t fcr_ = 0;
    // IIR's FIFO bits, kept as FCR is written: only a 16550A can turn its
    // FIFOs on.
    uint8_t fifo_id_bits_ = 0;
    uint8_t lcr_ = line_control::eight_data_bits;
    uint8_t mcr_ = 0;
    uint8_t scr_ = 0;
    uint8_t dll_ = 1, dlm_ = 0;
    uint8_t lsr_errors_ = 0;
    uint8_t msr_lines_ = 0;   // high nibble as last sampled
    uint8_t msr_deltas_ = 0;  // low nibble, cleared on read
    Nanos now_ = 0;
    Nanos last_receiver_activity_ = 0;
    // What the line was last told, so each change is passed on once. Until
    // the program first writes MCR the line keeps DTR and RTS as it had them,
    // so starting the PC does not hang up the modem the BBS handed over.
    bool mcr_written_ = false;
    std::optional<bool> line_dtr_, line_rts_;
};

}  // namespace pc
