// The hang-up after a lost carrier, and modem commands sent past the queue.
#include "door/serial/hang_up.h"

#include "door/door_state.h"
#include "door/serial/serial.h"
#include "door/serial/uart_driver.h"

void serial_send_command(const char* text) {
    uart_drop_queued();
    door_state.carrier_watch = 0;
    door_state.drain_steps = command_drain_steps;
    // After a lost carrier door_abort cuts every serial_wait_sent short, so
    // the transmitter is watched as well: else an 8250 would have each byte
    // written over the one before, and the close that follows would reset a
    // 16550A's FIFO with the last one still in it.
    for (; *text != 0; ++text) {
        serial_send_now(uint8_t(*text));
        serial_wait_tx_empty();
        serial_wait_sent();
    }
}

// DTR low makes the modem drop the line; the command then takes it off
// hook, so the board's line stays busy until the BBS resets the modem.
void serial_hang_up() {
    if ((door_state.port_active & 1) == 0) return;
    serial_dtr_off();
    dos::delay(hang_up_dtr_low_ms);
    serial_dtr_on();
    dos::delay(hang_up_settle_ms);
    serial_send_command(hang_up_command);
}
