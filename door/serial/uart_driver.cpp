// The door's own interrupt-driven driver for an 8250, 16450 or 16550A UART.
#include "door/serial/uart_driver.h"

#include "door/door_state.h"
#include "door/serial/clock_tick.h"
#include "door/serial/send_wait.h"

PROGRAM_DATA constinit ComPort com_port{};
PROGRAM_DATA constinit RxRing rx_ring{};
PROGRAM_DATA constinit TxQueue tx_queue{};

namespace {

struct KnownPort {
    uint16_t base;
    uint8_t irq;
};

// COM1 to COM4 as a PC's BIOS sets them up.
constexpr KnownPort known_ports[] = {
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
};

// Guards the interrupt handler against a UART that never stops asking.
constexpr int isr_rounds_max = 64;

uint8_t read_register(UartRegister r) { return dos::inportb(uint16_t(com_port.base + uint8_t(r))); }

void write_register(UartRegister r, uint8_t value) {
    dos::outportb(uint16_t(com_port.base + uint8_t(r)), value);
}

// While the ring is stopped, received-data interrupts stay off, whatever
// the transmitter side asks for.
void set_ier(uint8_t value) {
    if (com_port.rx_stopped != 0) value = uint8_t(value & ~interrupt_enable::received_data);
    com_port.ier = value;
    write_register(UartRegister::interrupt_enable, value);
}

// Writing 0 first makes the UART raise a fresh transmitter-empty interrupt
// when its holding register is already empty.
void arm_transmitter() {
    dos::InterruptGuard guard;
    uint8_t value = interrupt_enable::armed;
    if (com_port.rx_stopped != 0) value = uint8_t(value & ~interrupt_enable::received_data);
    com_port.ier = value;
    write_register(UartRegister::interrupt_enable, 0);
    write_register(UartRegister::interrupt_enable, value);
}

// DTR, RTS and OUT2 on; RTS stays low while the ring is stopped, so that the
// caller's modem is held until the main line has read the ring down.
uint8_t modem_control_value() {
    if (com_port.rx_stopped != 0) return uint8_t(modem_control::on & ~modem_control::rts);
    return modem_control::on;
}

bool transmitter_armed() { return (com_port.ier & interrupt_enable::transmitter_empty) != 0; }

bool cts_high(uint8_t msr) { return (msr & modem_status::cts) != 0; }

// Interrupt side: a byte from the caller.
void take_received(uint8_t c) {
    inactivity_reset_in_isr();
    switch (c) {
    case caller_control::xoff: com_port.xoff_held = 1; return;
    case caller_control::xon:
        if (com_port.xoff_held != 0) {
            com_port.xoff_held = 0;
            if (tx_queue.count != 0) arm_transmitter();
        }
        return;
    case caller_control::stop_listing:
    case caller_control::break_listing: door_state.caller_stop = 1; return;
    default: break;
    }
    if (rx_ring.count >= rx_ring_size) return;
    rx_ring.buffer[rx_ring.write_index] = c;
    rx_ring.write_index = uint16_t((rx_ring.write_index + 1) & rx_index_mask);
    rx_ring.count = uint16_t(rx_ring.count + 1);
    if (rx_ring.count >= rx_stop_level) {
        // Hold the caller's modem back with RTS and leave what else arrives
        // in the UART until the main line has read the ring down.
        com_port.rx_stopped = 1;
        write_register(UartRegister::modem_control,
                       uint8_t(read_register(UartRegister::modem_control) & ~modem_control::rts));
        set_ier(com_port.ier);
    }
}

void serve_received() {
    while ((read_register(UartRegister::line_status) & line_status::data_ready) != 0) {
        if (com_port.rx_stopped != 0) {
            set_ier(com_port.ier);
            return;
        }
        take_received(read_register(UartRegister::data));
    }
}

void go_idle() {
    com_port.tx_busy = 0;
    set_ier(interrupt_enable::idle);
}

void serve_transmitter() {
    if (tx_queue.count == 0 || com_port.xoff_held != 0 ||
        !cts_high(read_register(UartRegister::modem_status))) {
        go_idle();
        return;
    }
    com_port.tx_busy = 1;
    for (uint16_t n = 0; n < com_port.tx_burst && tx_queue.count != 0; ++n) {
        write_register(UartRegister::data, tx_queue.buffer[tx_queue.read_index]);
        tx_queue.read_index = uint16_t((tx_queue.read_index + 1) & tx_index_mask);
        tx_queue.count = uint16_t(tx_queue.count - 1);
    }
}

// CTS coming back lets a transmitter that stopped for it go on.
void serve_modem_status() {
    uint8_t msr = read_register(UartRegister::modem_status);
    if (cts_high(msr) && !transmitter_armed() && tx_queue.count != 0 && com_port.xoff_held == 0)
        arm_transmitter();
}

bool refuses_byte() {
    if (tx_queue.count >= tx_queue_max) return true;
    return tx_queue.write_index == tx_index_mask && tx_queue.read_index < tx_index_mask &&
           tx_queue.count != 0;
}

}  // namespace

void uart_isr(dos::Regs&) {
    for (int round = 0; round < isr_rounds_max; ++round) {
        uint8_t iir = read_register(UartRegister::interrupt_id);
        if ((iir & interrupt_id::none_pending) != 0) break;
        switch (iir & interrupt_id::cause_mask) {
        case interrupt_id::line_status:
            read_register(UartRegister::line_status);  // line errors are not acted on
            break;
        case interrupt_id::received_data:
        case interrupt_id::character_timeout: serve_received(); break;
        case interrupt_id::transmitter_empty: serve_transmitter(); break;
        default: serve_modem_status(); break;
        }
    }
    dos::outportb(pic::command_port, pic::end_of_interrupt);
}

void uart_select_port(uint16_t port) {
    if (door_state.port_from_command_line != 1) {
        if (port < 1 || port > 4) {
            door_state.port_active = 0;
            return;
        }
        const KnownPort& known = known_ports[port - 1];
        uart_set_port(known.base, known.irq);
    }
    uart_dtr_on();
    if (uart_carrier() == 0) {
        door_state.door_abort = 1;
        door_state.carrier_lost = 1;
        door_state.port_active = 0;
        uart_dtr_off();
        return;
    }
    door_state.port_active = 1;
}

void uart_set_port(uint16_t base, uint8_t irq) {
    com_port.base = base;
    com_port.vector = uint8_t(pic::first_vector + irq);
    com_port.pic_bit = uint8_t(1u << irq);
}

void uart_detect_fifo() {
    write_register(UartRegister::interrupt_id, fifo_control::enable_trigger_14);
    bool fifo = (read_register(UartRegister::interrupt_id) & interrupt_id::fifo_enabled) != 0;
    com_port.tx_burst = fifo ? tx_burst_16550a : tx_burst_8250;
}

void uart_reset() {
    write_register(UartRegister::interrupt_enable, 0);
    // Bytes still in the receiver go to the ring rather than being read
    // away: after a DOS shell they are what the caller typed meanwhile. An
    // address with no UART behind it reads "data ready" for ever; its FFh
    // bytes are nobody's keys.
    bool answers = (read_register(UartRegister::interrupt_id) & interrupt_id::never_set) == 0;
    if (answers)
        serve_received();
    else
        read_register(UartRegister::data);
    read_register(UartRegister::modem_status);
    read_register(UartRegister::line_status);
    uart_detect_fifo();
    set_ier(interrupt_enable::idle);
    write_register(UartRegister::modem_control, modem_control_value());
}

void uart_open() {
    com_port.saved_vector = dos::getvect(com_port.vector);
    dos::setvect(com_port.vector, uart_isr);
    com_port.saved_lcr = read_register(UartRegister::line_control);
    com_port.saved_mcr = read_register(UartRegister::modem_control);
    com_port.saved_pic_mask = dos::inportb(pic::mask_port);
    uart_reset();
    dos::outportb(pic::mask_port, uint8_t(dos::inportb(pic::mask_port) & ~com_port.pic_bit));
    dos::outportb(pic::command_port, pic::end_of_interrupt);
}

void uart_close() {
    dos::InterruptGuard guard;
    write_register(UartRegister::interrupt_enable, 0);
    read_register(UartRegister::data);
    write_register(UartRegister::line_control, com_port.saved_lcr);
    uint8_t mcr = com_port.saved_mcr;
    if (carrier_lost()) mcr = uint8_t(mcr & modem_control::rts_off_mask);
    write_register(UartRegister::modem_control, mcr);
    if (com_port.tx_burst != tx_burst_8250) {
        write_register(UartRegister::interrupt_id, fifo_control::enable);
        write_register(UartRegister::interrupt_id, fifo_control::off);
    }
    uint8_t mask = dos::inportb(pic::mask_port);
    mask = uint8_t((mask & ~com_port.pic_bit) | (com_port.saved_pic_mask & com_port.pic_bit));
    dos::outportb(pic::mask_port, mask);
    dos::setvect(com_port.vector, com_port.saved_vector);
}

bool tx_enqueue(uint8_t c) {
    if (refuses_byte()) {
        com_port.tx_refused = uint16_t(com_port.tx_refused + 1);
        if (com_port.xoff_held != 1 && !output_stalled()) arm_transmitter();
        return true;
    }
    tx_queue.buffer[tx_queue.write_index] = c;
    tx_queue.write_index = uint16_t((tx_queue.write_index + 1) & tx_index_mask);
    {
        dos::InterruptGuard guard;
        tx_queue.count = uint16_t(tx_queue.count + 1);
    }
    if (door_state.dtr_on == 0 &&
        (read_register(UartRegister::interrupt_enable) & interrupt_enable::transmitter_empty) != 0)
        return false;
    arm_transmitter();
    return false;
}

void uart_send_byte(uint8_t c) {
    if (!tx_enqueue(c)) return;
    // The queue is full: wait for the interrupt side to make room, unless
    // the run is ending or the line is gone.
    for (;;) {
        if (aborting() || carrier_lost() ||
            (door_state.port_active & 1) == 0)
            return;
        bool full;
        {
            dos::InterruptGuard guard;
            full = refuses_byte();
        }
        if (!full) break;
        wait_for_room();
    }
    tx_enqueue(c);
}

uint16_t uart_get_byte() {
    {
        dos::InterruptGuard guard;
        if (rx_ring.count == 0) return 0;
    }
    uint8_t c = rx_ring.buffer[rx_ring.read_index];
    rx_ring.read_index = uint16_t((rx_ring.read_index + 1) & rx_index_mask);
    {
        dos::InterruptGuard guard;
        rx_ring.count = uint16_t(rx_ring.count - 1);
    }
    if (com_port.rx_stopped == 1) {
        dos::InterruptGuard guard;
        if (rx_ring.count <= rx_release_level) {
            com_port.rx_stopped = 0;
            uart_rx_release();
        }
    }
    return c;
}

void uart_rx_release() {
    write_register(UartRegister::modem_control,
                   uint8_t(read_register(UartRegister::modem_control) | modem_control::rts));
    set_ier(uint8_t(com_port.ier | interrupt_enable::received_data));
}

uint8_t uart_read_modem_status() {
    write_register(UartRegister::modem_control, modem_control_value());
    door_state.dtr_on = 1;
    return uart_sample_modem_status();
}

uint8_t uart_sample_modem_status() {
    uint8_t msr = read_register(UartRegister::modem_status);
    // Reading the MSR takes away the change that would have woken the
    // transmitter; wake it here instead.
    if (cts_high(msr) && com_port.tx_busy == 0 && tx_queue.count != 0 && com_port.xoff_held == 0 &&
        (door_state.port_active & 1) != 0)
        arm_transmitter();
    return msr;
}

uint16_t uart_carrier() {
    if (com_port.base == 0) return 0;
    return uint16_t(uart_sample_modem_status() & modem_status::dcd);
}

void uart_dtr_off() {
    if (com_port.base == 0) return;
    write_register(
        UartRegister::modem_control,
        uint8_t(read_register(UartRegister::modem_control) & modem_control::dtr_off_mask));
    door_state.dtr_on = 0;
}

void uart_dtr_on() {
    if (com_port.base == 0) return;
    uart_reset();
    door_state.dtr_on = 1;
}

uint16_t uart_free_space() {
    dos::InterruptGuard guard;
    return uint16_t(tx_queue_max - tx_queue.count);
}

void uart_discard_output() {
    dos::InterruptGuard guard;
    tx_queue.write_index = 0;
    tx_queue.read_index = 0;
    tx_queue.count = 0;
    com_port.xoff_held = 0;
}

void uart_drop_queued() {
    dos::InterruptGuard guard;
    tx_queue.count = 0;
    tx_queue.read_index = tx_queue.write_index;
}

void uart_send_now(uint8_t c) {
    dos::InterruptGuard guard;
    write_register(UartRegister::data, c);
}

bool uart_transmitter_empty() {
    return (read_register(UartRegister::line_status) & line_status::transmitter_holding_empty) != 0;
}

bool uart_wait_tx_empty() {
    for (unsigned waited_ms = 0;; ++waited_ms) {
        if (uart_transmitter_empty()) return true;
        if ((door_state.inactivity_expired & 1) != 0 || waited_ms >= tx_empty_wait_ms) return false;
        dos::delay(1);
    }
}
