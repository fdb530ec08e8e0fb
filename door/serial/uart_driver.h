// The door's own interrupt-driven driver for an 8250, 16450 or 16550A UART.
//
// Its register names are its own, beside pc/uart.h's for the emulated UART:
// a DOS program sees the machine only through pc/dos.h, and a driver knows
// a UART from its data sheet, not from the device that answers. Where the
// two differ, the driver looks at less than the device reports
// (interrupt_id::fifo_enabled).
#pragma once

#include <cstdint>

#include "pc/dos.h"

// Registers, as offsets from ComPort::base.
enum class UartRegister : uint8_t {
    data = 0,              // receive buffer / transmit holding
    interrupt_enable = 1,  // IER
    interrupt_id = 2,      // IIR when read, FIFO control (FCR) when written
    line_control = 3,      // LCR
    modem_control = 4,     // MCR
    line_status = 5,       // LSR
    modem_status = 6,      // MSR
};

namespace interrupt_enable {
constexpr uint8_t received_data = 0x01;
constexpr uint8_t transmitter_empty = 0x02;
constexpr uint8_t line_status = 0x04;
constexpr uint8_t modem_status = 0x08;
// The transmitter at rest.
constexpr uint8_t idle = received_data | line_status | modem_status;
// The queue is being sent.
constexpr uint8_t armed = received_data | transmitter_empty | modem_status;
}  // namespace interrupt_enable

namespace interrupt_id {
constexpr uint8_t none_pending = 0x01;
constexpr uint8_t cause_mask = 0x0E;
constexpr uint8_t modem_status = 0x00;
constexpr uint8_t transmitter_empty = 0x02;
constexpr uint8_t received_data = 0x04;
constexpr uint8_t line_status = 0x06;
constexpr uint8_t character_timeout = 0x0C;
// Bit 7: a FIFO is on. A 16550A sets bits 6 and 7 (C0h); bit 6 is not
// looked at, so a UART answering 80h counts as a 16550A too.
constexpr uint8_t fifo_enabled = 0x80;
// Bits 4 and 5 always read 0 on an 8250, 16450 or 16550A; an address with
// no UART behind it reads FFh.
constexpr uint8_t never_set = 0x30;
}  // namespace interrupt_id

namespace fifo_control {
constexpr uint8_t off = 0x00;
constexpr uint8_t enable = 0x01;
constexpr uint8_t trigger_14 = 0xC0;  // receiver interrupt at 14 bytes
constexpr uint8_t enable_trigger_14 = enable | trigger_14;
}  // namespace fifo_control

namespace modem_control {
constexpr uint8_t dtr = 0x01;
constexpr uint8_t rts = 0x02;
constexpr uint8_t out2 = 0x08;
constexpr uint8_t on = dtr | rts | out2;
// DTR, RTS and OUT2 off, the other bits kept.
constexpr uint8_t dtr_off_mask = uint8_t(~on);
// DTR and OUT2 as they were, every other bit (RTS among them) off.
constexpr uint8_t rts_off_mask = dtr | out2;
}  // namespace modem_control

namespace line_status {
constexpr uint8_t data_ready = 0x01;
constexpr uint8_t transmitter_holding_empty = 0x20;
}  // namespace line_status

namespace modem_status {
constexpr uint8_t cts = 0x10;
constexpr uint8_t dsr = 0x20;
constexpr uint8_t dcd = 0x80;
}  // namespace modem_status

// The master 8259 interrupt controller.
namespace pic {
constexpr uint16_t command_port = 0x20;
constexpr uint16_t mask_port = 0x21;
constexpr uint8_t end_of_interrupt = 0x20;  // non-specific EOI
constexpr uint8_t first_vector = 8;         // the vector of IRQ 0
}  // namespace pic

constexpr uint16_t rx_ring_size = 128;
constexpr uint16_t rx_index_mask = 0x7F;
// The interrupt side stops taking bytes in at this fill level...
constexpr uint16_t rx_stop_level = 120;
// ...and serial_get_byte lets it go on once the ring is read down to this.
constexpr uint16_t rx_release_level = 64;

constexpr uint16_t tx_queue_size = 4096;
constexpr uint16_t tx_index_mask = 0x0FFF;
constexpr uint16_t tx_queue_max = 4095;  // bytes that may wait at once

constexpr unsigned tx_empty_wait_ms = 1000;

constexpr uint16_t tx_burst_16550a = 15;
constexpr uint16_t tx_burst_8250 = 1;

struct RxRing {
    uint8_t buffer[rx_ring_size] = {};
    uint16_t write_index = 0;
    uint16_t read_index = 0;
    volatile uint16_t count = 0;
};

struct TxQueue {
    uint8_t buffer[tx_queue_size] = {};
    uint16_t write_index = 0;
    uint16_t read_index = 0;
    volatile uint16_t count = 0;
};

struct ComPort {
    uint16_t base = 0;
    uint8_t vector = 0;   // IRQ + 8
    uint8_t pic_bit = 0;  // 1 << IRQ
    volatile uint8_t ier = 0;
    volatile uint8_t rx_stopped = 0;
    volatile uint8_t xoff_held = 0;
    volatile uint16_t tx_busy = 0;
    uint16_t tx_refused = 0;
    uint16_t tx_burst = 0;
    dos::Isr saved_vector = nullptr;
    uint8_t saved_lcr = 0;
    uint8_t saved_mcr = 0;
    uint8_t saved_pic_mask = 0;
    uint8_t hooks_installed = 0;
};

extern ComPort com_port;
extern RxRing rx_ring;
extern TxQueue tx_queue;

// Bytes from the caller that the interrupt side acts on instead of storing.
// Ctrl-S and Ctrl-Q are what a terminal sends to pause and resume the
// screen; they set and clear xoff_held. Ctrl-K and Ctrl-C ask to stop the
// current listing: they set door_state.caller_stop, which stays set until
// the console has acted on it (the pager answering "stop" clears it).
namespace caller_control {
constexpr uint8_t xoff = 0x13;           // Ctrl-S: hold our output
constexpr uint8_t xon = 0x11;            // Ctrl-Q: go on sending
constexpr uint8_t stop_listing = 0x0B;   // Ctrl-K: stop the current listing
constexpr uint8_t break_listing = 0x03;  // Ctrl-C: the same
}  // namespace caller_control

// base, vector and pic_bit for COM1-COM4 (unless the command line gave
// them), DTR raised, then port_active from the carrier.
void uart_select_port(uint16_t port);
// base, vector and pic_bit of the UART at `base` on `irq` (0-7).
void uart_set_port(uint16_t base, uint8_t irq);
// Interrupts and FIFO set afresh, DTR, RTS and OUT2 on (RTS kept low while
// the ring is stopped).
void uart_reset();
// FIFO on; tx_burst 15 when the IIR shows a 16550A, else 1.
void uart_detect_fifo();
// Queues one byte; true when it was refused.
bool tx_enqueue(uint8_t c);
// Lets the interrupt side take received bytes again after rx_stopped: RTS
// back up and the received-data interrupt on again.
void uart_rx_release();
void uart_isr(dos::Regs& regs);

// The UART side of the serial operations of serial.h.
void uart_open();
void uart_close();
void uart_send_byte(uint8_t c);
uint16_t uart_get_byte();
// DTR, RTS and OUT2 on first (RTS kept low while stopped), and dtr_on.
uint8_t uart_read_modem_status();
uint16_t uart_carrier();
void uart_dtr_off();
void uart_dtr_on();
uint16_t uart_free_space();
void uart_discard_output();
void uart_send_now(uint8_t c);
// True once the transmitter's holding register is empty; false when the
// visit timed out meanwhile or tx_empty_wait_ms passed (a line that takes
// nothing must not hold the clock tick for ever).
bool uart_wait_tx_empty();
bool uart_transmitter_empty();  // LSR 20h
// The MSR as read; an idle transmitter with bytes queued and CTS high is
// restarted, since the read takes away the change that would have woken it.
uint8_t uart_sample_modem_status();
// The queued output dropped: count 0, the read index brought to the write index.
void uart_drop_queued();
