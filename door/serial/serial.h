// The serial side as the rest of the door sees it: one set of operations
// that the local mode, the UART driver and the FOSSIL driver each serve
// (serial_backend.h); serial_open picks which.
#pragma once

#include <cstdint>

// What serial_modem_status reports.
enum LineCondition : uint16_t {
    line_clear = 0,  // carrier present, CTS high
    line_held = 1,   // CTS low: nothing may be sent now
    line_lost = 3,   // no carrier while carrier_watch is on
};

// What serial_port_status reports, beside the modem lines of
// serial_modem_status.
struct SerialPortStatus {
    bool fifo_enabled;   // a 16550A, its FIFO in use
    bool output_held;    // the caller's Ctrl-S holds the output
    bool queue_refused;  // a byte was refused by a full transmit queue
};

// The port that the command line names, used in place of the drop file's:
// a UART at `base` on `irq` (serial_open then takes it for any port number).
void serial_use_uart(uint16_t base, uint8_t irq);
// FOSSIL port n - 1 (n = 1 for the first) through the resident driver: 0 on
// success, 1 when no driver answers (local mode then).
uint16_t serial_use_fossil(uint16_t n);
// The connected socket `handle` that the door inherited, served by the
// resident driver on a port of its own: 0 on success, 1 when no driver
// takes it (local mode then).
uint16_t serial_use_socket(uint16_t handle);

// Opens the port (unless local or FOSSIL) and installs the clock tick and
// the console's video, DOS and Ctrl-Break hooks.
void serial_open(uint16_t port);
// Drains and closes the port, then puts every hooked vector back.
void serial_close();

// Both wait, with interrupts running, while the transmit queue is full, and
// give up at once when door_abort is set or the line is lost.
void serial_send_byte(uint8_t c);
void serial_send_string(const char* text);

// Non-zero when a byte from the caller waits.
uint16_t serial_byte_waiting();
// The next byte from the caller (low 8 bits), 0 when none waits.
uint16_t serial_get_byte();

// Bytes that may be sent without waiting, 0 while the remote side is not
// open. A FOSSIL driver tells only whether it has room: 1 or 0.
uint16_t serial_free_space();
uint16_t serial_queued();
// What waits to be sent dropped, in the UART queue or the FOSSIL driver.
void serial_discard_output();

// line_clear, line_held or line_lost; refreshes dsr_on, dcd_on, tx_stalled
// (and dtr_on with the UART driver).
uint16_t serial_modem_status();
uint16_t serial_carrier();  // non-zero = carrier present
void serial_dtr_off();
void serial_dtr_on();

// Waits until the queue and the transmitter are empty, giving up after five
// stall periods, or once drain_tick_limit ticks have passed (tx_stalled = 1).
void serial_wait_sent();
// The drain at close of a visit that was cut off (door_exit sets it as
// drain_tick_limit) ends at the latest after nine of the clock tick's
// seconds, about 9.4 s, however the queue moves: a caller who takes a byte
// now and then cannot hold the node with what the door had queued.
constexpr uint16_t cut_off_drain_ticks = 9 * 19;
// Writes c to the transmitter at once, past the queue.
void serial_send_now(uint8_t c);
// Waits for the transmitter's holding register to empty (FOSSIL: asks
// whether the driver has room, without waiting); false when it gave up.
bool serial_wait_tx_empty();
// Sends a modem command past the queue, dropping what is queued.
void serial_send_command(const char* text);
// DTR low for 2 s, up, and after 1 s "ATH1" CR to the modem.
void serial_hang_up();

// While another program has the PC (the sysop's DOS shell): the clock tick
// counts nothing until serial_resume, which sets the UART up afresh (what
// the caller typed meanwhile goes to the ring) and lets the tick go on.
void serial_suspend();
void serial_resume();

SerialPortStatus serial_port_status();
