// The serial side through a resident FOSSIL driver on int 14h.
#include "door/serial/fossil_interface.h"

#include "door/door_state.h"
#include "door/serial/clock_tick.h"
#include "door/serial/send_wait.h"
#include "pc/dos.h"

namespace {

dos::Regs fossil_call_word(uint16_t ax) {
    dos::Regs regs;
    regs.ax = ax;
    regs.dx = door_state.port_number;
    dos::int86(fossil_interrupt, regs);
    return regs;
}

dos::Regs fossil_call(uint8_t function, uint8_t al = 0) {
    return fossil_call_word(uint16_t(function << 8 | al));
}

bool answers_with_signature(uint16_t function_word) {
    return fossil_call_word(function_word).ax == fossil_signature;
}

constexpr uint16_t standard_initialise_word = uint16_t(fossil_function::initialise << 8);

}  // namespace

uint16_t fossil_init(uint16_t n) {
    door_state.port_number = uint16_t(n - 1);
    bool present = answers_with_signature(door_state.fossil_init_function);
    if (!present) {
        door_state.fossil_init_function = standard_initialise_word;
        present = answers_with_signature(standard_initialise_word);
    }
    if (!present) {
        door_state.fossil_mode = 0;
        door_state.local_mode = 1;
        return 1;
    }
    door_state.fossil_mode = 1;
    door_state.port_active = 1;
    return 0;
}

uint16_t fossil_open_socket(uint16_t handle) {
    dos::Regs regs;
    regs.ax = uint16_t(fossil_function::open_socket << 8);
    regs.bx = handle;
    dos::int86(fossil_interrupt, regs);
    if (regs.ax != fossil_signature) {
        door_state.local_mode = 1;
        return 1;
    }
    if (fossil_init(uint16_t(regs.dx + 1)) != 0) return 1;
    // A socket whose far end is already gone is a port without carrier at
    // open, as the UART driver's open finds one: the run ends at once.
    if (fossil_carrier() == 0) {
        door_state.door_abort = 1;
        door_state.carrier_lost = 1;
        door_state.port_active = 0;
    }
    return 0;
}

void fossil_close() {
    fossil_call(fossil_function::flush_output);
    // 1Ch is closed with 1Dh, 04h with 05h.
    fossil_call(uint8_t((door_state.fossil_init_function >> 8) + 1));
}

bool fossil_output_has_room() {
    return (fossil_call(fossil_function::status).ah() & fossil_output_room) != 0;
}

// Function 01h waits inside the driver until it can take the byte; asking
// first lets the door give up when the run ends or the line is lost.
void fossil_send_byte(uint8_t c) {
    while (!fossil_output_has_room()) {
        if (aborting() || carrier_lost()) return;
        wait_for_room();
    }
    fossil_call(fossil_function::transmit, c);
}

uint16_t fossil_byte_waiting() { return uint16_t(fossil_call(fossil_function::peek).ax + 1); }

uint16_t fossil_get_byte() {
    uint8_t c = fossil_call(fossil_function::receive).al();
    inactivity_reset();
    return c;
}

uint8_t fossil_read_modem_status() { return fossil_call(fossil_function::status).al(); }

uint16_t fossil_carrier() { return uint16_t(fossil_read_modem_status() & fossil_carrier_detect); }

void fossil_set_dtr(bool on) {
    fossil_call(fossil_function::set_dtr, on ? 1 : 0);
    door_state.dtr_on = on ? 1 : 0;
}

void fossil_send_now(uint8_t c) { fossil_call(fossil_function::transmit, c); }

void fossil_purge_output() { fossil_call(fossil_function::purge_output); }
