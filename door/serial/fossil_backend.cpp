// The serial operations served by a resident FOSSIL driver.
#include "door/door_state.h"
#include "door/serial/fossil_interface.h"
#include "door/serial/serial_backend.h"

namespace {

bool remote_open() { return (door_state.port_active & 1) != 0; }

// The driver opened the port at fossil_init; nothing more to set up.
void port_already_open(uint16_t) {}

void close_if_open() {
    if (remote_open()) fossil_close();
}

void send_if_open(uint8_t c) {
    if (remote_open()) fossil_send_byte(c);
}

uint16_t waiting_if_open() { return remote_open() ? fossil_byte_waiting() : 0; }

uint16_t byte_if_open() { return remote_open() ? fossil_get_byte() : 0; }

// Function 03h tells only whether the driver's buffer has room, so at
// most one byte is promised.
uint16_t room_if_open() { return remote_open() && fossil_output_has_room() ? 1 : 0; }

// The driver keeps the output; the door's own queue stays empty.
uint16_t none_queued() { return 0; }

bool modem_lines(uint8_t& msr) {
    if (!remote_open()) return false;
    msr = fossil_read_modem_status();
    return true;
}

uint16_t carrier_if_open() { return remote_open() ? fossil_carrier() : 0; }

void dtr_off() { fossil_set_dtr(false); }
void dtr_on() { fossil_set_dtr(true); }

// The driver drains its own buffer; fossil_close waits for it.
void nothing_to_drain() { door_state.tx_stalled = 0; }

void nothing_to_reset() {}

}  // namespace

constexpr SerialBackend fossil_backend = {
    .open = port_already_open,
    .close = close_if_open,
    .send_byte = send_if_open,
    .byte_waiting = waiting_if_open,
    .get_byte = byte_if_open,
    .free_space = room_if_open,
    .queued = none_queued,
    .discard_output = fossil_purge_output,
    .modem_lines = modem_lines,
    .carrier = carrier_if_open,
    .dtr_off = dtr_off,
    .dtr_on = dtr_on,
    .send_now = fossil_send_now,
    .wait_tx_empty = fossil_output_has_room,
    .wait_sent = nothing_to_drain,
    .resume = nothing_to_reset,
};
