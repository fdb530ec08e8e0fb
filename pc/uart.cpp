// The UART's registers, FIFOs, interrupt identification and modem lines.
#include "pc/uart.h"

#include <algorithm>
#include <array>

#include "pc/waitable.h"

namespace pc {

namespace {

constexpr uint32_t uart_clock_hz = 115'200;  // 1.8432 MHz / 16
constexpr int bits_per_character = 10;       // start, 8 data, stop
constexpr int timeout_characters = 4;

constexpr uint8_t mcr_bits = 0x1F;

constexpr int modem_status_change_shift = 4;
static_assert(modem_status::cts >> modem_status_change_shift == modem_status::delta_cts &&
              modem_status::dsr >> modem_status_change_shift == modem_status::delta_dsr &&
              modem_status::ri >> modem_status_change_shift == modem_status::trailing_edge_ri &&
              modem_status::dcd >> modem_status_change_shift == modem_status::delta_dcd);

constexpr uint8_t trigger_level(uint8_t fcr) {
    switch (fcr & fifo_control::trigger_mask) {
    case 0x00: return 1;
    case 0x40: return 4;
    case 0x80: return 8;
    default: return 14;
    }
}

}  // namespace

const uint8_t* Uart::Fifo::front_run(uint8_t* spare) const {
    if (head_ + count_ <= uart_fifo_size) return &bytes_[head_];
    for (uint8_t i = 0; i < count_; ++i) spare[i] = bytes_[(head_ + i) & index_mask];
    return spare;
}

Uart::Uart(UartKind kind, Line* line)
    : kind_(kind), line_(line), far_end_(dynamic_cast<const Waitable*>(line)),
      line_sends_when_serviced_(far_end_ != nullptr && far_end_->sends_when_serviced()) {
    sample_modem_lines();
    msr_deltas_ = 0;
    causes_ &= uint8_t(~interrupt_cause::modem_status);
}

// Every byte the program sends costs a few register writes: THR and IER
// are written inline (uart.h), and the others here.
void Uart::write_register(uint8_t offset, uint8_t value) {
    switch (offset & 7) {
    case uart_register::data:
        if (dlab())
            dll_ = value;
        else
            write_transmitter(value);
        break;
    case uart_register::interrupt_enable:
        if (dlab())
            dlm_ = value;
        else
            write_interrupt_enable(value);
        break;
    case uart_register::interrupt_id: write_fifo_control(value); break;
    case uart_register::line_control: lcr_ = value; break;
    case uart_register::modem_control: write_modem_control(value); break;
    case uart_register::line_status:
    case uart_register::modem_status: break;  // factory test registers: writes have no effect here
    default: scr_ = value; break;
    }
}

uint8_t Uart::read(uint8_t offset) {
    switch (offset & 7) {
    case uart_register::data: return dlab() ? dll_ : read_receiver();
    case uart_register::interrupt_enable: return dlab() ? dlm_ : ier_;
    case uart_register::interrupt_id: return read_interrupt_id();
    case uart_register::line_control: return lcr_;
    case uart_register::modem_control: return mcr_;
    case uart_register::line_status: return read_line_status();
    case uart_register::modem_status: return read_modem_status();
    default: return scr_;
    }
}

// THR written while the transmitter was idle: the byte goes at once. A
// 16550A whose FIFO empties so, its one byte moved on to the shift
// register, raises the transmitter-empty interrupt only a character time
// later, and not at all if THR is written meanwhile: a driver that fills
// the FIFO from its handler gets no second interrupt for the first byte.
// That lone byte, the first of every burst, goes to the line by itself
// rather than through the FIFO; a byte the line refuses waits there.
void Uart::start_transmitter(uint8_t value) {
    // Only a wired line sends when serviced: one that holds is there.
    const bool holds = line_sends_when_serviced_ && !loop_back();
    transmitter_holds_ = holds;
    if (holds && fifos_on() && transmit_.empty()) {
        if (line_->write(&value, 1) == 1)
            transmitter_interrupt_delayed_ = true;
        else
            transmit_.push_back(value);
        return;
    }
    if (transmit_.size() < capacity_) transmit_.push_back(value);
    drain_transmitter();
}

void Uart::write_modem_control(uint8_t value) {
    const bool was_loop_back = loop_back();
    // What the transmitter holds reaches the line before DTR drops or
    // loop-back changes where it goes.
    if ((mcr_ & modem_control::dtr) && !(value & modem_control::dtr)) transmitter_caught_up();
    mcr_ = value & mcr_bits;
    mcr_written_ = true;
    if (was_loop_back != loop_back()) transmitter_caught_up();
    irq_gate_ = (mcr_ & (modem_control::loop_back | modem_control::out2)) == modem_control::out2
                    ? 0xFF
                    : 0x00;
    pass_modem_outputs();
    sample_modem_lines();
}

void Uart::write_fifo_control(uint8_t value) {
    if (kind_ != UartKind::ns16550a) return;  // the 8250/16450 has no FIFO control register
    const bool was_on = fifos_on();
    const bool on = (value & fifo_control::enable) != 0;
    if (on != was_on || (value & fifo_control::reset_receiver)) {
        receive_.clear();
        causes_ &= uint8_t(~interrupt_cause::character_timeout);
    }
    if (on != was_on || (value & fifo_control::reset_transmitter)) {
        transmitter_caught_up();  // held bytes would have been on their way already
        if (!transmit_.empty()) causes_ |= interrupt_cause::transmitter_empty;
        transmit_.clear();
    }
    fcr_ = on ? uint8_t(value & (fifo_control::enable | fifo_control::trigger_mask)) : 0;
    fifo_id_bits_ = on ? interrupt_id::fifos_enabled : 0;
    capacity_ = on ? uint8_t(uart_fifo_size) : 1;
    receive_level_ = on ? trigger_level(fcr_) : 1;
    receiver_level_changed();
    fill_receiver();
}

uint8_t Uart::read_receiver() {
    if (receive_.empty()) return last_received_;
    last_received_ = receive_.front();
    receive_.pop_front();
    last_receiver_activity_ = now_;
    causes_ &= uint8_t(~interrupt_cause::character_timeout);
    fill_receiver();
    receiver_level_changed();
    return last_received_;
}

uint8_t Uart::read_line_status() {
    catch_up_transmitter();
    fill_receiver();
    uint8_t lsr = lsr_errors_;
    if (!receive_.empty()) lsr |= line_status::data_ready;
    if (transmit_.empty())
        lsr |= line_status::transmitter_holding_empty | line_status::transmitter_empty;
    lsr_errors_ = 0;
    causes_ &= uint8_t(~interrupt_cause::line_status);
    return lsr;
}

// A byte reaches the receiver; without room it overruns and is lost.
void Uart::receive_byte(uint8_t byte) {
    if (receive_.size() >= capacity_) {
        lsr_errors_ |= line_status::overrun_error;
        causes_ |= interrupt_cause::line_status;
        return;
    }
    receive_.push_back(byte);
    last_receiver_activity_ = now_;
    causes_ &= uint8_t(~interrupt_cause::character_timeout);
    receiver_level_changed();
}

// The received-data cause: the FIFO's trigger level (or one byte) reached.
void Uart::receiver_level_changed() {
    if (receive_.size() >= receive_level_)
        causes_ |= interrupt_cause::received_data;
    else
        causes_ &= uint8_t(~interrupt_cause::received_data);
}

// Takes bytes from the line while the receiver has room.
void Uart::fill_receiver() {
    if (line_ == nullptr || loop_back()) return;
    uint8_t buffer[uart_fifo_size];
    const size_t room = capacity_ - std::min(capacity_, receive_.size());
    if (room == 0) return;
    const size_t n = line_->read(buffer, room);
    for (size_t i = 0; i < n; ++i) receive_byte(buffer[i]);
}

// Hands waiting bytes to the line (or, in loop-back, to the receiver).
inline void Uart::drain_transmitter() {
    if (transmit_.empty()) return;
    if (loop_back()) {
        while (!transmit_.empty()) {
            receive_byte(transmit_.front());
            transmit_.pop_front();
        }
    } else if (line_ != nullptr) {
        uint8_t spare[uart_fifo_size];
        const size_t taken = line_->write(transmit_.front_run(spare), transmit_.size());
        transmit_.drop_front(uint8_t(taken));
    } else {
        transmit_.clear();  // nothing attached: the bits go nowhere
    }
    if (transmit_.empty()) causes_ |= interrupt_cause::transmitter_empty;
}

// Time has passed for the transmitter (a wait, a tick, a look at LSR): what
// it holds goes to the line as far as the line takes it.
bool Uart::transmitter_caught_up() {
    transmitter_holds_ = false;
    const uint8_t held = transmit_.size();
    drain_transmitter();
    // The character time a delayed transmitter-empty interrupt waited for
    // has passed; bytes written meanwhile raised it, or will, as they go.
    const bool delayed_interrupt_due = transmitter_interrupt_delayed_ && held == 0;
    transmitter_interrupt_delayed_ = false;
    if (delayed_interrupt_due) causes_ |= interrupt_cause::transmitter_empty;
    return transmit_.size() < held || delayed_interrupt_due;
}

void Uart::modem_lines_changed(uint8_t lines) {
    // Each change bit lies four below its line: CTS, DSR and DCD report any
    // change, RI only its trailing edge.
    const uint8_t changed = uint8_t(
        ((lines ^ msr_lines_) & (modem_status::cts | modem_status::dsr | modem_status::dcd)) |
        (msr_lines_ & ~lines & modem_status::ri));
    msr_deltas_ |= uint8_t(changed >> modem_status_change_shift);
    msr_lines_ = lines;
    if (msr_deltas_ != 0) causes_ |= interrupt_cause::modem_status;
}

// DTR and RTS as the line sees them: held inactive during loop-back.
void Uart::pass_modem_outputs() {
    if (line_ == nullptr || !mcr_written_) return;
    const bool dtr = !loop_back() && (mcr_ & modem_control::dtr);
    const bool rts = !loop_back() && (mcr_ & modem_control::rts);
    if (line_dtr_ != dtr) {
        line_->set_dtr(dtr);
        line_dtr_ = dtr;
    }
    if (line_rts_ != rts) {
        line_->set_rts(rts);
        line_rts_ = rts;
    }
}

Nanos Uart::character_timeout() const {
    uint32_t divisor = uint32_t(dlm_) << 8 | dll_;
    if (divisor == 0) divisor = 65536;
    return Nanos(timeout_characters) * bits_per_character * divisor * nanos_per_second /
           uart_clock_hz;
}

// Four character times without a byte in or out of the FIFO, or at once when
// the line knows that no byte is on its way: a lone key then reaches the
// program without waiting for a fourteenth.
void Uart::check_character_timeout() {
    if (!fifos_on() || receive_.empty() || (causes_ & interrupt_cause::character_timeout)) return;
    if (now_ - last_receiver_activity_ >= character_timeout() || nothing_on_the_way())
        causes_ |= interrupt_cause::character_timeout;
}

bool Uart::nothing_on_the_way() const {
    return !loop_back() && far_end_ != nullptr && far_end_->input_drained();
}

bool Uart::driven() const {
    return mcr_written_ && !loop_back() && (mcr_ & (modem_control::dtr | modem_control::out2)) != 0;
}

void Uart::update(Nanos now) {
    now_ = std::max(now_, now);
    pass_modem_outputs();
    sample_modem_lines();
    transmitter_caught_up();
    fill_receiver();
    check_character_timeout();
}

std::optional<Nanos> Uart::next_event(Nanos now) {
    if (!fifos_on() || receive_.empty() || (causes_ & interrupt_cause::character_timeout))
        return std::nullopt;
    return std::max(now, last_receiver_activity_ + character_timeout());
}

}  // namespace pc
