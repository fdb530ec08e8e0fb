// The serial operations, each a call through the backend that serial_open chose.
#include "door/serial/serial.h"

#include "door/console/screen_window.h"  // hook: the console hooks
#include "door/door_state.h"
#include "door/serial/clock_tick.h"
#include "door/serial/fossil_interface.h"
#include "door/serial/serial_backend.h"
#include "door/serial/uart_driver.h"

namespace {

// The status page shows the low byte of the refusal count, as a byte
// counter would hold it.
constexpr uint16_t refusal_count_shown = 0xFF;

// Bit 0 of local_mode outranks fossil_mode. When no driver answers, fossil_init sets local_mode to
// 1, so a failed FOSSIL start ends up on the local table.
const SerialBackend& chosen_backend() {
    if ((door_state.local_mode & 1) != 0) return local_backend;
    return door_state.fossil_mode == 1 ? fossil_backend : uart_backend;
}

// Local mode: no line, nothing to send or read.
void no_port(uint16_t) {}
void nothing() {}
void drop_byte(uint8_t) {}
uint16_t none() { return 0; }
bool no_lines(uint8_t&) { return false; }
bool always_empty() { return true; }
void nothing_to_send() { door_state.tx_stalled = 0; }

}  // namespace

constexpr SerialBackend local_backend = {
    .open = no_port,
    .close = nothing,
    .send_byte = drop_byte,
    .byte_waiting = none,
    .get_byte = none,
    .free_space = none,
    .queued = none,
    .discard_output = nothing,
    .modem_lines = no_lines,
    .carrier = none,
    .dtr_off = nothing,
    .dtr_on = nothing,
    .send_now = drop_byte,
    .wait_tx_empty = always_empty,
    .wait_sent = nothing_to_send,
    .resume = nothing,
};

// Until serial_open chooses, there is no line.
PROGRAM_DATA constinit const SerialBackend* serial_ops = &local_backend;

// Touches no hardware: port_from_command_line makes uart_select_port keep this base and irq
// instead of looking the port up in known_ports, so the call must come before serial_open.
void serial_use_uart(uint16_t base, uint8_t irq) {
    uart_set_port(base, irq);
    door_state.port_from_command_line = 1;
}

uint16_t serial_use_fossil(uint16_t n) { return fossil_init(n); }

uint16_t serial_use_socket(uint16_t handle) { return fossil_open_socket(handle); }

void serial_open(uint16_t port) {
    serial_ops = &chosen_backend();
    serial_ops->open(port);
    com_port.rx_stopped = 0;
    com_port.xoff_held = 0;
    com_port.tx_refused = 0;
    door_state.caller_stop = 0;
    door_state.carrier_watch = 1;
    tick_install();
    console_hooks_install();
    com_port.hooks_installed = 1;
}

// The timer stays hooked until the backend has closed, since the UART drain measures
// drain_tick_limit by ticks_counted. port_active is cleared only afterwards because the UART and
// FOSSIL close operations do nothing once its bit 0 is 0.
void serial_close() {
    serial_ops->close();
    door_state.port_active = 0;
    // Keeps a close without a matching open from writing saved_vector, which starts out null, into
    // the timer vector.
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

void serial_send_byte(uint8_t c) { serial_ops->send_byte(c); }

void serial_send_string(const char* text) {
    for (; *text != 0; ++text) serial_send_byte(uint8_t(*text));
}

uint16_t serial_byte_waiting() { return serial_ops->byte_waiting(); }

uint16_t serial_get_byte() { return serial_ops->get_byte(); }

uint16_t serial_free_space() { return serial_ops->free_space(); }

uint16_t serial_queued() { return serial_ops->queued(); }

void serial_discard_output() { serial_ops->discard_output(); }

// With CTS high, a missing carrier is line_lost only while carrier_watch is 1; with CTS low it is
// line_lost regardless. DCD present with CTS low gives line_held and tx_stalled = 1.
uint16_t serial_modem_status() {
    uint8_t s;
    // s is filled in only on true, so this return must precede every test of it; dsr_on, dcd_on
    // and tx_stalled then keep their earlier values.
    if (!serial_ops->modem_lines(s)) return line_clear;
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

uint16_t serial_carrier() { return serial_ops->carrier(); }

void serial_dtr_off() { serial_ops->dtr_off(); }

void serial_dtr_on() { serial_ops->dtr_on(); }

void serial_send_now(uint8_t c) { serial_ops->send_now(c); }

bool serial_wait_tx_empty() { return serial_ops->wait_tx_empty(); }

void serial_wait_sent() { serial_ops->wait_sent(); }

void serial_suspend() {
    dos::InterruptGuard guard;
    tick_suspend();
}

void serial_resume() {
    dos::InterruptGuard guard;
    // The port is set up before the tick counts again, so no carrier check comes between the two
    // steps.
    serial_ops->resume();
    tick_resume();
}

SerialPortStatus serial_port_status() {
    // Only the low byte decides queue_refused: 255 refusals give true, 256 mask to 0 and give
    // false.
    return {com_port.tx_burst == tx_burst_16550a,
            com_port.xoff_held != 0,
            (com_port.tx_refused & refusal_count_shown) != 0};
}
