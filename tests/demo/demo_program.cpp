// The demo program: vector hooks, video BIOS, DOS output, keys, and an interrupt-driven COM1 echo.
#include "tests/demo/demo_program.h"

#include <cstdint>
#include <cstring>

#include "pc/dos.h"

namespace demo {

namespace {

// Echoes what a caller types on COM1 back to the line and onto the local screen, until Q, Esc or a
// request to end. The interrupt handler and the main loop meet in two rings: the handler fills the
// received one and empties the other, and the main loop does the reverse. demo_main saves the old
// timer vector and registers close_com1 before it opens the port, so the exit routine finds what
// it must put back. The exit code is the number of bytes echoed, held to 255.
constexpr uint16_t com1_base = 0x3F8;
constexpr uint8_t com1_irq = 4;
// IRQs 0 to 7 come in at vectors 08h to 0Fh, so IRQ 4 is vector 0Ch.
constexpr uint8_t com1_vector = 0x08 + com1_irq;
constexpr uint8_t user_tick_vector = 0x1C;

namespace reg {
constexpr uint16_t data = 0;
constexpr uint16_t interrupt_enable = 1;
constexpr uint16_t fifo_control = 2;  // interrupt identification when read
constexpr uint16_t line_control = 3;
constexpr uint16_t modem_control = 4;
constexpr uint16_t line_status = 5;
}  // namespace reg

constexpr uint8_t ier_received_data = 0x01;
constexpr uint8_t ier_transmitter_empty = 0x02;
constexpr uint8_t iir_none_pending = 0x01;
constexpr uint8_t iir_cause_mask = 0x06;
constexpr uint8_t iir_transmitter_empty = 0x02;
constexpr uint8_t iir_received_data = 0x04;
constexpr uint8_t lsr_data_ready = 0x01;
constexpr uint8_t lsr_holding_empty = 0x20;
constexpr uint8_t lsr_transmitter_idle = 0x40;
constexpr uint8_t lcr_8n1 = 0x03;
constexpr uint8_t lcr_divisor_latch = 0x80;
constexpr uint8_t fcr_enable_and_reset = 0x07;
// OUT2 connects the UART's interrupt to the PC's interrupt line; without it the handler would not
// be called.
constexpr uint8_t mcr_dtr_rts_out2 = 0x0B;

constexpr uint16_t pic_command = 0x20;
constexpr uint16_t pic_mask = 0x21;
constexpr uint8_t end_of_interrupt = 0x20;

constexpr uint16_t key_escape = 0x011B;
constexpr uint8_t banner_attribute = 0x1E;  // yellow on blue

constexpr int fifo_size = 16;
constexpr uint8_t no_uart = 0xFF;   // what an empty port address reads
constexpr unsigned ring_size = 64;  // a power of two

// Head equal to tail means empty, so one place stays free and the ring holds 63 bytes at most.
struct Ring {
    uint8_t bytes[ring_size];
    uint16_t head, tail;  // head written by the producer, tail by the consumer
};

struct DemoState {
    Ring received;
    Ring to_send;
    dos::Isr old_com1;
    dos::Isr old_tick;
    uint16_t ticks;
    uint8_t old_pic_mask;
    uint16_t echoed;
    uint16_t hooked;
};

PROGRAM_DATA constinit DemoState state{};

bool ring_empty(const Ring& ring) { return ring.head == ring.tail; }

bool ring_put(Ring& ring, uint8_t byte) {
    // The mask wraps the index, 63 + 1 to 0, which works only for a power of two.
    uint16_t next = uint16_t((ring.head + 1) & (ring_size - 1));
    if (next == ring.tail) return false;
    ring.bytes[ring.head] = byte;
    // The head moves after the byte is stored, so the consumer does not see a place that is still
    // unwritten.
    ring.head = next;
    return true;
}

// The caller must have seen that the ring is not empty, with no other consumer in between.
uint8_t ring_take(Ring& ring) {
    uint8_t byte = ring.bytes[ring.tail];
    ring.tail = uint16_t((ring.tail + 1) & (ring_size - 1));
    return byte;
}

void tick_hook(dos::Regs& regs) {
    ++state.ticks;
    state.old_tick(regs);
}

void com1_isr(dos::Regs&) {
    for (;;) {
        // The PIC answers to a rising edge, so the loop goes on until no cause is pending; a cause
        // left standing would keep the line high and bring no further interrupt.
        uint8_t cause = dos::inportb(com1_base + reg::fifo_control);
        if (cause & iir_none_pending) break;
        switch (cause & iir_cause_mask) {
        case iir_received_data:
            while (dos::inportb(com1_base + reg::line_status) & lsr_data_ready)
                ring_put(state.received, dos::inportb(com1_base + reg::data));
            break;
        case iir_transmitter_empty:
            if (ring_empty(state.to_send)) {
                // With nothing left to send, this interrupt is turned off; send turns it on again
                // with the next byte.
                dos::outportb(com1_base + reg::interrupt_enable, ier_received_data);
            } else {
                while (!ring_empty(state.to_send) &&
                       (dos::inportb(com1_base + reg::line_status) & lsr_holding_empty))
                    dos::outportb(com1_base + reg::data, ring_take(state.to_send));
            }
            break;
        default: dos::inportb(com1_base + reg::line_status); break;
        }
    }
    dos::outportb(pic_command, end_of_interrupt);
}

void send(uint8_t byte) {
    while (!ring_put(state.to_send, byte)) dos::delay(1);
    // Turning the THR-empty interrupt on starts the transmitter's ISR.
    dos::InterruptGuard guard;
    dos::outportb(com1_base + reg::interrupt_enable, ier_received_data | ier_transmitter_empty);
}

void video(uint8_t ah, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx) {
    dos::Regs regs{};
    regs.set_ah(ah);
    regs.set_al(al);
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    dos::int86(0x10, regs);
}

void write_banner() {
    video(0x06, 0, 0x0700, 0x0000, 0x184F);  // clear the screen
    for (unsigned i = 0; i < sizeof banner - 1; ++i) {
        // Function 09h does not move the cursor, so it is placed anew for each character; i is the
        // column in row 0.
        video(0x02, 0, 0, 0, uint16_t(i));
        video(0x09, uint8_t(banner[i]), banner_attribute, 1, 0);
    }
    video(0x02, 0, 0, 0, 0x0100);  // row 2, column 1
}

void dos_write(const char* text, uint16_t length) {
    uint16_t done = 0;
    dos::write(dos::stdout_handle, text, length, done);
}

void open_com1() {
    dos::InterruptGuard guard;
    state.old_com1 = dos::getvect(com1_vector);
    dos::setvect(com1_vector, &com1_isr);
    // With this bit set, offsets 0 and 1 are the low and high bytes of the divisor, here 1 and 0
    // for a divisor of 1. Clearing it below brings the data and interrupt registers back.
    dos::outportb(com1_base + reg::line_control, lcr_divisor_latch);
    dos::outportb(com1_base + reg::data, 1);  // 115 200 bps
    dos::outportb(com1_base + reg::interrupt_enable, 0);
    dos::outportb(com1_base + reg::line_control, lcr_8n1);
    // Switching the FIFOs on clears them: keep what the caller typed before.
    // A port with no UART behind it reads FFh and has nothing to keep.
    uint8_t status = dos::inportb(com1_base + reg::line_status);
    for (int i = 0; status != no_uart && (status & lsr_data_ready) && i < fifo_size; ++i) {
        ring_put(state.received, dos::inportb(com1_base + reg::data));
        status = dos::inportb(com1_base + reg::line_status);
    }
    dos::outportb(com1_base + reg::fifo_control, fcr_enable_and_reset);
    dos::outportb(com1_base + reg::modem_control, mcr_dtr_rts_out2);
    dos::outportb(com1_base + reg::interrupt_enable, ier_received_data);
    state.old_pic_mask = dos::inportb(pic_mask);
    // A clear bit lets an IRQ through: only bit 4 is cleared, and the other devices' bits stay as
    // they were.
    dos::outportb(pic_mask, uint8_t(state.old_pic_mask & ~(1u << com1_irq)));
    state.hooked = 1;
}

// At exit, however the program ends: the port quiet and every vector back.
void close_com1() {
    if (!state.hooked) return;
    while (!ring_empty(state.to_send)) dos::delay(1);
    while (!(dos::inportb(com1_base + reg::line_status) & lsr_transmitter_idle)) dos::delay(1);
    // The guard comes after the waits, because the handler must still run to empty the ring.
    dos::InterruptGuard guard;
    dos::outportb(com1_base + reg::interrupt_enable, 0);
    dos::outportb(com1_base + reg::modem_control, 0);
    // Sets bit 4 again only if it was set before the port was opened; the other bits stay as they
    // are now.
    dos::outportb(pic_mask,
                  uint8_t(dos::inportb(pic_mask) | (state.old_pic_mask & (1u << com1_irq))));
    dos::setvect(com1_vector, state.old_com1);
    dos::setvect(user_tick_vector, state.old_tick);
    state.hooked = 0;
}

bool local_key(uint16_t& key) {
    dos::Regs regs{};
    regs.set_ah(0x01);
    // Function 01h only looks, and sets the zero flag when no key waits; function 00h would wait
    // for one, so it is called second.
    dos::int86(0x16, regs);
    if (regs.zero) return false;
    regs.set_ah(0x00);
    dos::int86(0x16, regs);
    key = regs.ax;
    return true;
}

}  // namespace

int demo_main(int, char**) {
    state.old_tick = dos::getvect(user_tick_vector);
    dos::setvect(user_tick_vector, &tick_hook);
    dos::atexit(&close_com1);
    open_com1();
    write_banner();
    dos_write(ready_text, uint16_t(sizeof ready_text - 1));

    // Ends as Esc does when the machine's owner asks it to (SIGTERM, SIGHUP).
    while (dos::end_request() == dos::EndRequest::none) {
        uint16_t key = 0;
        if (local_key(key)) {
            if (key == key_escape) break;
            dos::Regs regs{};
            regs.set_ah(0x02);
            regs.set_dl(uint8_t(key));
            dos::int86(0x21, regs);
        }
        bool got = false;
        uint8_t byte = 0;
        {
            // The guard ends with this block, before send, which may have to wait for the handler
            // to make room in the other ring.
            dos::InterruptGuard guard;
            if (!ring_empty(state.received)) {
                byte = ring_take(state.received);
                got = true;
            }
        }
        if (!got) continue;
        if (byte == 'Q' || byte == 'q') break;
        send(byte);
        ++state.echoed;
        dos::Regs regs{};
        regs.set_ah(0x0E);
        regs.set_al(byte);
        dos::int86(0x10, regs);
    }
    return state.echoed > 255 ? 255 : state.echoed;
}

}  // namespace demo
