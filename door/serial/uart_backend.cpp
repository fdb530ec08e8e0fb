// The serial operations served by the door's UART driver.
#include "door/door_state.h"
#include "door/serial/clock_tick.h"
#include "door/serial/serial_backend.h"
#include "door/serial/transmit_drain.h"
#include "door/serial/uart_driver.h"

namespace {

bool remote_open() { return (door_state.port_active & 1) != 0; }

// uart_select_port leaves port_active at 0 for a bad port number or a missing carrier, and then no
// vector is hooked. drain_and_close tests the same bit, so uart_close restores only what uart_open
// saved.
void open_port(uint16_t port) {
    uart_select_port(port);
    if (remote_open()) uart_open();
}

void drain_and_close() {
    if (!remote_open()) return;
    uint16_t queued = tx_queue.count;
    // One 55 ms step per queued byte: 100 bytes allow a stall period of about 5.5 s. An empty
    // queue still gets one step, for the byte in the transmitter.
    door_state.drain_steps = queued != 0 ? queued : 1;
    door_state.carrier_watch = 1;
    // A suspended tick would leave ticks_counted standing still, and drain_tick_limit could never
    // end the drain.
    tick_resume();
    uart_wait_sent();
    uart_close();
}

void send_if_open(uint8_t c) {
    if (remote_open()) uart_send_byte(c);
}

uint16_t received_count() {
    dos::InterruptGuard guard;
    return rx_ring.count;
}

uint16_t room_if_open() { return remote_open() ? uart_free_space() : 0; }

uint16_t queued_count() { return tx_queue.count; }

bool modem_lines(uint8_t& msr) {
    if (remote_open()) {
        // This read also rewrites modem control, raising DTR and setting dtr_on to 1.
        msr = uart_read_modem_status();
        return true;
    }
    // A port the door does not hold is looked at, never driven.
    if (com_port.base == 0) return false;
    msr = uart_sample_modem_status();
    return true;
}

void reset_if_open() {
    if (remote_open()) uart_reset();
}

}  // namespace

constexpr SerialBackend uart_backend = {
    .open = open_port,
    .close = drain_and_close,
    .send_byte = send_if_open,
    .byte_waiting = received_count,
    .get_byte = uart_get_byte,
    .free_space = room_if_open,
    .queued = queued_count,
    .discard_output = uart_discard_output,
    .modem_lines = modem_lines,
    .carrier = uart_carrier,
    .dtr_off = uart_dtr_off,
    .dtr_on = uart_dtr_on,
    .send_now = uart_send_now,
    .wait_tx_empty = uart_wait_tx_empty,
    .wait_sent = uart_wait_sent,
    .resume = reset_if_open,
};
