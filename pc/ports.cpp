// The PC's I/O port space: the PIC, the timer and the UARTs at their bases.
#include "pc/dos.h"
#include "pc/machine_impl.h"
#include "pc/serial_ports.h"

namespace pc {

namespace {
constexpr uint8_t open_bus = 0xFF;  // what a port with no device reads

bool has_port(const Machine::Impl::UartSlot& slot, uint16_t port) {
    return port >= slot.base && port < slot.base + uart_port_count;
}

bool is_board_port(uint16_t port) {
    return port == pic_port::command || port == pic_port::data ||
           (port >= timer_port::channel0 && port <= timer_port::control);
}

// The PIC's and the timer's ports stay theirs even under a UART placed over
// them, so such a UART is never the one a port access tries first.
bool covers_board_port(const Machine::Impl::UartSlot& slot) {
    for (uint16_t offset = 0; offset < uart_port_count; ++offset)
        if (is_board_port(uint16_t(slot.base + offset))) return true;
    return false;
}
}  // namespace

Machine::Impl::UartSlot* Machine::Impl::find_uart(uint16_t port) {
    for (UartSlot& slot : uarts) {
        if (has_port(slot, port)) {
            if (!covers_board_port(slot)) remember_uart(&slot);
            return &slot;
        }
    }
    return nullptr;
}

uint8_t Machine::Impl::read_port(uint16_t port) {
    if (port == pic_port::command || port == pic_port::data) return pic.read(port);
    if (port >= timer_port::channel0 && port <= timer_port::control)
        return timer.read(port, clock->now());
    if (UartSlot* slot = uart_at(port)) {
        uint8_t value = slot->uart->read(uint8_t(port - slot->base));
        uart_changed(*slot);
        return value;
    }
    return open_bus;
}

void Machine::Impl::write_port(uint16_t port, uint8_t value) {
    // A request may now be unmasked or ended, or a tick due sooner. With
    // interrupts off (an interrupt handler's EOI) the PIC needs no look:
    // whatever turns them on again looks at its requests.
    if (port == pic_port::command || port == pic_port::data) {
        pic.write(port, value);
        if (interrupt_flag) ask_look();
    } else if (port >= timer_port::channel0 && port <= timer_port::control) {
        timer.write(port, value, clock->now());
        ask_look();
    } else if (UartSlot* slot = uart_at(port)) {
        const uint8_t offset = uint8_t(port - slot->base);
        // Only MCR decides whether the program drives the port.
        const bool was_driven = offset != uart_register::modem_control || slot->uart->driven();
        slot->uart->write(offset, value);
        uart_changed(*slot);
        if (was_driven || !slot->uart->driven()) return;
        if (slot->uart->line() != nullptr)
            look_at_line(slot->uart->line());
        else if (slot->com_number != 0)
            report_unwired({UnwiredPort::Kind::com, slot->com_number});
    }
}

}  // namespace pc

namespace dos {

namespace {
// Whether `port` is a register of the UART reached last other than MCR
// (whose writes may wire the port up): the driver's every byte passes here,
// so it goes straight to the UART.
bool hot_uart(const pc::Machine::Impl& m, uint16_t port) {
    const uint32_t offset = uint32_t(port) - m.last_uart_base;
    return offset < pc::uart_port_count && offset != pc::uart_register::modem_control;
}

// The port entry points find the UART reached last in the machine's first
// part; the rest of the machine they need only once it is the one, which
// it never is while no machine runs (see pc/entry_state.h).
pc::Machine::Impl& machine_of_uart(pc::EntryState& cpu) {
    return static_cast<pc::Machine::Impl&>(cpu);
}
}  // namespace

namespace {
// MSR of the UART reached last: the lines are sampled, so it takes a call.
[[gnu::noinline]] uint8_t read_modem_status_and_look(pc::Machine::Impl& m, uint16_t port) {
    pc::Machine::Impl::UartSlot* const slot = m.last_uart;
    const uint8_t value = m.last_chip->read_modem_status();
    m.uart_changed(*slot);
    m.entry_point();
    m.port_read_polled(port, value);
    return value;
}

// Any other read: the UART reached last (through the chip's own switch) or
// another device.
[[gnu::noinline]] uint8_t read_port_and_look(pc::Machine::Impl& m, uint16_t port) {
    const uint32_t offset = uint32_t(port) - m.last_uart_base;
    pc::Machine::Impl::UartSlot* const slot = m.last_uart;
    uint8_t value;
    if (offset < pc::uart_port_count) {
        value = m.last_chip->read(uint8_t(offset));
        m.uart_changed(*slot);
    } else {
        value = m.read_port(port);
    }
    m.entry_point();
    m.port_read_polled(port, value);
    return value;
}

[[gnu::noinline]] uint8_t look_after_read(pc::Machine::Impl& m, uint16_t port, uint8_t value) {
    m.look_at_entry(true);
    m.port_read_polled(port, value);
    return value;
}

[[gnu::noinline]] uint8_t same_read_again(pc::Machine::Impl& m, uint8_t value) {
    m.same_port_read_again();
    return value;
}
}  // namespace

// The read a driver makes most, IIR of the UART reached last (twice for
// every interrupt it serves), takes no call at all unless the entry point
// looks or the same value comes again; every other read goes through the
// chip's switch or the full way.
uint8_t inportb(uint16_t port) {
    pc::EntryState& cpu = pc::running_entry();
    const uint32_t offset = uint32_t(port) - cpu.last_uart_base;
    if (offset != pc::uart_register::interrupt_id) [[unlikely]] {
        pc::Machine::Impl& m = pc::Machine::current_impl();
        if (offset == pc::uart_register::modem_status) return read_modem_status_and_look(m, port);
        return read_port_and_look(m, port);
    }
    // Taken before the chip's byte-wide stores, which could alias them.
    pc::Uart* const chip = cpu.last_chip;
    pc::UartSlot* const slot = cpu.last_uart;
    pc::Machine::Impl& m = machine_of_uart(cpu);
    const uint8_t value = chip->read_interrupt_id();
    // Reading IIR can only acknowledge a cause: the IRQ output can only fall.
    if (slot->irq_asserted && !chip->irq_asserted()) [[unlikely]] {
        slot->irq_asserted = false;
        m.irq_output_fell(*slot);
    }
    if (m.needs_look()) [[unlikely]]
        return look_after_read(m, port, value);
    if (!m.new_port_read(port, value)) [[unlikely]]
        return same_read_again(m, value);
    return value;
}

namespace {
// Any write: the UART reached last (through its full path) or another device.
[[gnu::noinline]] void write_port_and_look(pc::Machine::Impl& m, uint16_t port, uint8_t value) {
    if (hot_uart(m, port)) {
        m.last_chip->write(uint8_t(port - m.last_uart_base), value);
        m.uart_changed(*m.last_uart, *m.last_chip);
    } else {
        m.write_port(port, value);
    }
    m.note_activity();
    m.entry_point();
}

// A write the UART took on its own changed its IRQ output.
[[gnu::noinline]] void uart_irq_changed_and_look(pc::Machine::Impl& m) {
    m.uart_changed(*m.last_uart, *m.last_chip);
    m.note_activity();
    m.entry_point();
}
}  // namespace

// The driver's writes for every byte (IER, and THR while the byte waits in
// the FIFO) take no call at all unless the IRQ output changes or the entry
// point looks; everything else goes the full way.
void outportb(uint16_t port, uint8_t value) {
    pc::EntryState& cpu = pc::running_entry();
    const uint32_t offset = uint32_t(port) - cpu.last_uart_base;
    // Taken before the chip's byte-wide stores, which could alias them.
    pc::Uart* const chip = cpu.last_chip;
    const pc::UartSlot* const slot = cpu.last_uart;
    static_assert(pc::uart_register::data == 0 && pc::uart_register::interrupt_enable == 1);
    if (offset > pc::uart_register::interrupt_enable ||
        !chip->write_within_chip(uint8_t(offset), value)) [[unlikely]] {
        write_port_and_look(pc::Machine::current_impl(), port, value);
        return;
    }
    pc::Machine::Impl& m = machine_of_uart(cpu);
    if (chip->irq_asserted() != slot->irq_asserted) [[unlikely]] {
        uart_irq_changed_and_look(m);
        return;
    }
    m.note_activity();
    if (m.needs_look()) m.look_at_entry(true);
}

}  // namespace dos
