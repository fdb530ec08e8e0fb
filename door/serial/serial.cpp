// The serial operations, each served by local mode, the UART driver or the FOSSIL driver.
#include "door/serial/serial.h"

#include "door/console/screen_window.h"  // hook: the console hooks
#include "door/door_state.h"
#include "door/serial/clock_tick.h"
#include "door/serial/fossil_interface.h"
#include "door/serial/uart_driver.h"

namespace {

bool local() { return (door_state.local_mode & 1) != 0; }
bool fossil() { return door_state.fossil_mode == 1; }
bool remote_open() { return (door_state.port_active & 1) != 0; }

// The status page shows the low byte of the refusal count, as a byte
// counter would hold it.
constexpr uint16_t refusal_count_shown = 0xFF;

}  // namespace

void serial_use_uart(uint16_t base, uint8_t irq) {
    uart_set_port(base, irq);
    door_state.port_from_command_line = 1;
}

uint16_t serial_use_fossil(uint16_t n) { return fossil_init(n); }

void serial_open(uint16_t port) {
    if (!local() && !fossil()) {
        uart_select_port(port);
        if (remote_open()) uart_open();
    }
    com_port.rx_stopped = 0;
    com_port.xoff_held = 0;
    com_port.tx_refused = 0;
    door_state.caller_stop = 0;
    door_state.carrier_watch = 1;
    tick_install();
    console_hooks_install();
    com_port.hooks_installed = 1;
}

void serial_close() {
    if (!local() && remote_open()) {
        if (fossil()) {
            fossil_close();
        } else {
            uint16_t queued = serial_queued();
            door_state.drain_steps = queued != 0 ? queued : 1;
            door_state.carrier_watch = 1;
            tick_resume();
            serial_wait_sent();
            uart_close();
        }
    }
    door_state.port_active = 0;
    if ((com_port.hooks_installed & 1) != 0) {
        {
            dos::InterruptGuard guard;
            tick_remove();
        }
        console_hooks_remove();
    }
    com_port.hooks_installed = 0;
    dos::enable();
}

void serial_send_byte(uint8_t c) {
    if (local() || !remote_open()) return;
    if (fossil())
        fossil_send_byte(c);
    else
        uart_send_byte(c);
}

void serial_send_string(const char* text) {
    for (; *text != 0; ++text) serial_send_byte(uint8_t(*text));
}

uint16_t serial_byte_waiting() {
    if (local()) return 0;
    if (fossil()) return remote_open() ? fossil_byte_waiting() : 0;
    dos::InterruptGuard guard;
    return rx_ring.count;
}

uint16_t serial_get_byte() {
    if (local()) return 0;
    if (fossil()) return remote_open() ? fossil_get_byte() : 0;
    return uart_get_byte();
}

uint16_t serial_free_space() {
    if (!remote_open()) return 0;
    return uart_free_space();
}

uint16_t serial_queued() { return tx_queue.count; }

void serial_discard_output() { uart_discard_output(); }

uint16_t serial_modem_status() {
    if (local()) return line_clear;
    uint8_t s;
    if (fossil()) {
        if (!remote_open()) return line_clear;
        s = fossil_read_modem_status();
    } else if (remote_open()) {
        s = uart_read_modem_status();
    } else if (com_port.base != 0) {
        // A port the door does not hold is looked at, never driven.
        s = uart_sample_modem_status();
    } else {
        return line_clear;  // no port at all
    }
    door_state.dsr_on = (s & modem_status::dsr) != 0 ? 1 : 0;
    bool carrier = (s & modem_status::dcd) != 0;
    door_state.dcd_on = carrier ? 1 : 0;
    if ((s & modem_status::cts) != 0) {
        door_state.tx_stalled = 0;
        if (carrier) return line_clear;
        return door_state.carrier_watch == 1 ? line_lost : line_clear;
    }
    door_state.tx_stalled = 1;
    return carrier ? line_held : line_lost;
}

uint16_t serial_carrier() {
    if (local()) return 0;
    if (fossil()) return remote_open() ? fossil_carrier() : 0;
    return uart_carrier();
}

void serial_dtr_off() {
    if (local()) return;
    if (fossil())
        fossil_set_dtr(false);
    else
        uart_dtr_off();
}

void serial_dtr_on() {
    if (local()) return;
    if (fossil())
        fossil_set_dtr(true);
    else
        uart_dtr_on();
}

void serial_send_now(uint8_t c) {
    if (local()) return;
    if (fossil())
        fossil_send_now(c);
    else
        uart_send_now(c);
}

bool serial_wait_tx_empty() {
    if (local()) return true;
    if (fossil()) return fossil_output_has_room();
    return uart_wait_tx_empty();
}

void serial_suspend() {
    dos::InterruptGuard guard;
    tick_suspend();
}

void serial_resume() {
    dos::InterruptGuard guard;
    if (!fossil() && remote_open()) uart_reset();
    tick_resume();
}

SerialPortStatus serial_port_status() {
    return {com_port.tx_burst == tx_burst_16550a,
            com_port.xoff_held != 0,
            (com_port.tx_refused & refusal_count_shown) != 0};
}
