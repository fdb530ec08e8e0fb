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

constexpr uint8_t ier_bits = 0x0F;
constexpr uint8_t mcr_bits = 0x1F;

constexpr size_t trigger_level(uint8_t fcr) {
    switch (fcr & fifo_control::trigger_mask) {
    case 0x00: return 1;
    case 0x40: return 4;
    case 0x80: return 8;
    default: return 14;
    }
}

uint8_t lines_of(const ModemStatus& status) {
    return uint8_t((status.cts ? modem_status::cts : 0) | (status.dsr ? modem_status::dsr : 0) |
                   (status.ri ? modem_status::ri : 0) | (status.dcd ? modem_status::dcd : 0));
}

// In loop-back mode the modem outputs feed the inputs: RTS to CTS, DTR to
// DSR, OUT1 to RI, OUT2 to DCD.
uint8_t looped_lines(uint8_t mcr) {
    return uint8_t((mcr & modem_control::rts ? modem_status::cts : 0) |
                   (mcr & modem_control::dtr ? modem_status::dsr : 0) |
                   (mcr & modem_control::out1 ? modem_status::ri : 0) |
                   (mcr & modem_control::out2 ? modem_status::dcd : 0));
}

// A 16-byte FIFO (the 8250's single register uses its first place): a ring
// in the chip's own fixed storage, so moving a byte costs a few stores.
class Fifo {
  public:
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    uint8_t front() const { return bytes_[head_]; }
    void push_back(uint8_t byte) {
        bytes_[(head_ + count_) % bytes_.size()] = byte;
        ++count_;
    }
    void pop_front() { drop_front(1); }
    void drop_front(size_t n) {
        head_ = (head_ + n) % bytes_.size();
        count_ -= n;
    }
    // The first `n` bytes, oldest first.
    void copy_front(uint8_t* out, size_t n) const {
        for (size_t i = 0; i < n; ++i) out[i] = bytes_[(head_ + i) % bytes_.size()];
    }
    void clear() { head_ = count_ = 0; }

  private:
    std::array<uint8_t, uart_fifo_size> bytes_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace

struct Uart::State {
    UartKind kind;
    Line* line;
    const Waitable* far_end;  // the line as the machine waits on it, if it is one
    // The line sends what it is given only when serviced (asked once: a
    // line's kind does not change while it is wired).
    bool line_sends_when_serviced;
    Fifo receive;   // RBR, or the receiver FIFO
    Fifo transmit;  // THR, or the transmitter FIFO
    uint8_t last_received = 0;
    uint8_t ier = 0;
    uint8_t fcr = 0;
    size_t receive_level = 1;  // receive_trigger(), kept as FCR is written
    uint8_t lcr = line_control::eight_data_bits;
    uint8_t mcr = 0;
    uint8_t scr = 0;
    uint8_t dll = 1, dlm = 0;
    uint8_t lsr_errors = 0;
    uint8_t msr_lines = 0;   // high nibble as last sampled
    uint8_t msr_deltas = 0;  // low nibble, cleared on read
    bool transmitter_empty_pending = false;
    bool timeout_pending = false;
    // A byte has gone to the line since the transmitter last caught up: it
    // counts as still shifting out, so on a line that sends only when
    // serviced the bytes written meanwhile wait in the FIFO until the next
    // catch-up and go to the line together.
    bool shifting = false;
    Nanos now = 0;
    Nanos last_receiver_activity = 0;
    // What the line was last told, so each change is passed on once. Until
    // the program first writes MCR the line keeps DTR and RTS as it had them,
    // so starting the PC does not hang up the modem the BBS handed over.
    bool mcr_written = false;
    std::optional<bool> line_dtr, line_rts;

    State(UartKind k, Line* l)
        : kind(k), line(l), far_end(dynamic_cast<const Waitable*>(l)),
          line_sends_when_serviced(far_end != nullptr && far_end->sends_when_serviced()) {}

    bool fifos_on() const { return (fcr & fifo_control::enable) != 0; }
    size_t capacity() const { return fifos_on() ? size_t(uart_fifo_size) : 1; }
    bool loop_back() const { return (mcr & modem_control::loop_back) != 0; }
    bool dlab() const { return (lcr & line_control::divisor_latch_access) != 0; }

    Nanos character_timeout() const {
        uint32_t divisor = uint32_t(dlm) << 8 | dll;
        if (divisor == 0) divisor = 65536;
        return Nanos(timeout_characters) * bits_per_character * divisor * nanos_per_second /
               uart_clock_hz;
    }

    // The receiver's interrupt level: the FIFO's trigger level, or one byte.
    size_t receive_trigger() const { return fifos_on() ? trigger_level(fcr) : 1; }
    bool received_data_due() const { return receive.size() >= receive_level; }

    // Whether any cause pending_cause() would report is there, as cheaply as
    // every register access can afford.
    bool any_cause() const {
        if (ier == 0) return false;
        return ((ier & interrupt_enable::line_status) && (lsr_errors & line_status::errors)) ||
               ((ier & interrupt_enable::received_data) &&
                (timeout_pending || received_data_due())) ||
               ((ier & interrupt_enable::transmitter_empty) && transmitter_empty_pending) ||
               ((ier & interrupt_enable::modem_status) && msr_deltas);
    }

    uint8_t pending_cause() const {
        if ((ier & interrupt_enable::line_status) && (lsr_errors & line_status::errors))
            return interrupt_id::line_status;
        if (ier & interrupt_enable::received_data) {
            if (received_data_due()) return interrupt_id::received_data;
            if (timeout_pending) return interrupt_id::character_timeout;
        }
        if ((ier & interrupt_enable::transmitter_empty) && transmitter_empty_pending)
            return interrupt_id::transmitter_empty;
        if ((ier & interrupt_enable::modem_status) && msr_deltas) return interrupt_id::modem_status;
        return interrupt_id::none_pending;
    }

    // A byte reaches the receiver; without room it overruns and is lost.
    void receive_byte(uint8_t byte) {
        if (receive.size() >= capacity()) {
            lsr_errors |= line_status::overrun_error;
            return;
        }
        receive.push_back(byte);
        last_receiver_activity = now;
        timeout_pending = false;
    }

    // Takes bytes from the line while the receiver has room.
    void fill_receiver() {
        if (line == nullptr || loop_back()) return;
        uint8_t buffer[uart_fifo_size];
        const size_t room = capacity() - std::min(capacity(), receive.size());
        if (room == 0) return;
        const size_t n = line->read(buffer, room);
        for (size_t i = 0; i < n; ++i) receive_byte(buffer[i]);
    }

    // Hands waiting bytes to the line (or, in loop-back, to the receiver).
    void drain_transmitter() {
        if (transmit.empty()) return;
        if (loop_back()) {
            while (!transmit.empty()) {
                receive_byte(transmit.front());
                transmit.pop_front();
            }
        } else if (line != nullptr) {
            uint8_t buffer[uart_fifo_size];
            const size_t n = std::min(transmit.size(), sizeof buffer);
            transmit.copy_front(buffer, n);
            const size_t taken = line->write(buffer, n);
            transmit.drop_front(taken);
        } else {
            transmit.clear();  // nothing attached: the bits go nowhere
        }
        if (transmit.empty()) transmitter_empty_pending = true;
    }

    // Time has passed for the transmitter (a wait, a tick, a look at LSR):
    // what it holds goes to the line as far as the line takes it.
    bool catch_up_transmitter() {
        shifting = false;
        const size_t held = transmit.size();
        drain_transmitter();
        return transmit.size() < held;
    }

    void sample_modem_lines() {
        uint8_t lines = 0;
        if (loop_back())
            lines = looped_lines(mcr);
        else if (line != nullptr)
            lines = lines_of(line->modem_status());
        const uint8_t changed = lines ^ msr_lines;
        if (changed & modem_status::cts) msr_deltas |= modem_status::delta_cts;
        if (changed & modem_status::dsr) msr_deltas |= modem_status::delta_dsr;
        if (changed & modem_status::dcd) msr_deltas |= modem_status::delta_dcd;
        if ((msr_lines & modem_status::ri) && !(lines & modem_status::ri))
            msr_deltas |= modem_status::trailing_edge_ri;
        msr_lines = lines;
    }

    // DTR and RTS as the line sees them: held inactive during loop-back.
    void pass_modem_outputs() {
        if (line == nullptr || !mcr_written) return;
        const bool dtr = !loop_back() && (mcr & modem_control::dtr);
        const bool rts = !loop_back() && (mcr & modem_control::rts);
        if (line_dtr != dtr) {
            line->set_dtr(dtr);
            line_dtr = dtr;
        }
        if (line_rts != rts) {
            line->set_rts(rts);
            line_rts = rts;
        }
    }

    // Four character times without a byte in or out of the FIFO, or at once
    // when the line knows that no byte is on its way: a lone key then reaches
    // the program without waiting for a fourteenth.
    void check_character_timeout() {
        if (!fifos_on() || receive.empty() || timeout_pending) return;
        if (now - last_receiver_activity >= character_timeout() || nothing_on_the_way())
            timeout_pending = true;
    }

    bool nothing_on_the_way() const {
        return !loop_back() && far_end != nullptr && far_end->input_drained();
    }

    uint8_t read_receiver() {
        if (receive.empty()) return last_received;
        last_received = receive.front();
        receive.pop_front();
        last_receiver_activity = now;
        timeout_pending = false;
        fill_receiver();
        return last_received;
    }

    uint8_t line_status_register() {
        uint8_t lsr = lsr_errors;
        if (!receive.empty()) lsr |= line_status::data_ready;
        if (transmit.empty())
            lsr |= line_status::transmitter_holding_empty | line_status::transmitter_empty;
        lsr_errors = 0;
        return lsr;
    }

    void write_fifo_control(uint8_t value) {
        if (kind != UartKind::ns16550a) return;  // the 8250/16450 has no FIFO control register
        const bool was_on = fifos_on();
        const bool on = (value & fifo_control::enable) != 0;
        if (on != was_on || (value & fifo_control::reset_receiver)) {
            receive.clear();
            timeout_pending = false;
        }
        if (on != was_on || (value & fifo_control::reset_transmitter)) {
            catch_up_transmitter();  // held bytes would have been on their way already
            if (!transmit.empty()) transmitter_empty_pending = true;
            transmit.clear();
        }
        fcr = on ? uint8_t(value & (fifo_control::enable | fifo_control::trigger_mask)) : 0;
        receive_level = receive_trigger();
        fill_receiver();
    }

    void write_interrupt_enable(uint8_t value) {
        const uint8_t old = ier;
        ier = value & ier_bits;
        // Enabling the transmitter-empty interrupt while THR is empty raises
        // it at once; drivers switch the bit off and on to start sending.
        if ((ier & interrupt_enable::transmitter_empty) &&
            !(old & interrupt_enable::transmitter_empty) && transmit.empty())
            transmitter_empty_pending = true;
    }

    void write_transmitter(uint8_t value) {
        transmitter_empty_pending = false;
        if (transmit.size() < capacity()) transmit.push_back(value);
        if (shifting && !loop_back() && line_sends_when_serviced) return;
        drain_transmitter();
        shifting = true;
    }
};

Uart::Uart(UartKind kind, Line* line)
    : kind_(kind), line_(line), state_(std::make_unique<State>(kind, line)) {
    state_->sample_modem_lines();
    state_->msr_deltas = 0;
    refresh_irq_output();
}

Uart::~Uart() = default;

inline void Uart::refresh_irq_output() {
    const State& s = *state_;
    irq_output_ =
        (s.mcr & (modem_control::loop_back | modem_control::out2)) == modem_control::out2 &&
        s.any_cause();
}

uint8_t Uart::read(uint8_t offset) {
    const uint8_t value = read_register(offset);
    refresh_irq_output();
    return value;
}

// Every byte the program sends costs a few of these: the register write and
// the look at the IRQ output are one function.
void Uart::write(uint8_t offset, uint8_t value) {
    State& s = *state_;
    switch (offset & 7) {
    case uart_register::data:
        if (s.dlab())
            s.dll = value;
        else
            s.write_transmitter(value);
        break;
    case uart_register::interrupt_enable:
        if (s.dlab())
            s.dlm = value;
        else
            s.write_interrupt_enable(value);
        break;
    case uart_register::interrupt_id: s.write_fifo_control(value); break;
    case uart_register::line_control: s.lcr = value; break;
    case uart_register::modem_control: {
        const bool was_loop_back = s.loop_back();
        // What the transmitter holds reaches the line before DTR drops or
        // loop-back changes where it goes.
        if ((s.mcr & modem_control::dtr) && !(value & modem_control::dtr)) s.catch_up_transmitter();
        s.mcr = value & mcr_bits;
        s.mcr_written = true;
        if (was_loop_back != s.loop_back()) s.catch_up_transmitter();
        s.pass_modem_outputs();
        s.sample_modem_lines();
        break;
    }
    case uart_register::line_status:
    case uart_register::modem_status: break;  // factory test registers: writes have no effect here
    default: s.scr = value; break;
    }
    refresh_irq_output();
}

uint8_t Uart::read_register(uint8_t offset) {
    State& s = *state_;
    switch (offset & 7) {
    case uart_register::data: return s.dlab() ? s.dll : s.read_receiver();
    case uart_register::interrupt_enable: return s.dlab() ? s.dlm : s.ier;
    case uart_register::interrupt_id: {
        const uint8_t cause = s.pending_cause();
        if (cause == interrupt_id::transmitter_empty)
            s.transmitter_empty_pending = false;  // reading IIR acknowledges it
        const bool fifo_bits = s.kind == UartKind::ns16550a && s.fifos_on();
        return uint8_t(cause | (fifo_bits ? interrupt_id::fifos_enabled : 0));
    }
    case uart_register::line_control: return s.lcr;
    case uart_register::modem_control: return s.mcr;
    case uart_register::line_status:
        s.catch_up_transmitter();
        s.fill_receiver();
        return s.line_status_register();
    case uart_register::modem_status: {
        s.sample_modem_lines();
        const uint8_t msr = s.msr_lines | s.msr_deltas;
        s.msr_deltas = 0;
        return msr;
    }
    default: return s.scr;
    }
}

bool Uart::driven() const {
    const State& s = *state_;
    return s.mcr_written && !s.loop_back() &&
           (s.mcr & (modem_control::dtr | modem_control::out2)) != 0;
}

void Uart::update(Nanos now) {
    State& s = *state_;
    s.now = std::max(s.now, now);
    s.pass_modem_outputs();
    s.sample_modem_lines();
    s.catch_up_transmitter();
    s.fill_receiver();
    s.check_character_timeout();
    refresh_irq_output();
}

bool Uart::catch_up_transmitter() {
    const bool moved = state_->catch_up_transmitter();
    refresh_irq_output();
    return moved;
}

std::optional<Nanos> Uart::next_event(Nanos now) {
    const State& s = *state_;
    if (!s.fifos_on() || s.receive.empty() || s.timeout_pending) return std::nullopt;
    return std::max(now, s.last_receiver_activity + s.character_timeout());
}

}  // namespace pc
