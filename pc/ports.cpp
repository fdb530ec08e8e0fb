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
}  // namespace

// A driver talks to one UART at a time: the one it reached last is asked first.
Machine::Impl::UartSlot* Machine::Impl::uart_at(uint16_t port) {
    if (last_uart < uarts.size() && has_port(uarts[last_uart], port)) return &uarts[last_uart];
    for (size_t i = 0; i < uarts.size(); ++i) {
        if (has_port(uarts[i], port)) {
            last_uart = i;
            return &uarts[i];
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
    if (port == pic_port::command || port == pic_port::data) {
        pic.write(port, value);
    } else if (port >= timer_port::channel0 && port <= timer_port::control) {
        timer.write(port, value, clock->now());
    } else if (UartSlot* slot = uart_at(port)) {
        const bool was_driven = slot->uart->driven();
        slot->uart->write(uint8_t(port - slot->base), value);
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

uint8_t inportb(uint16_t port) {
    pc::Machine::Impl& m = pc::Machine::current().impl();
    uint8_t value = m.read_port(port);
    m.entry_point();
    m.port_read_polled(port, value);
    return value;
}

void outportb(uint16_t port, uint8_t value) {
    pc::Machine::Impl& m = pc::Machine::current().impl();
    m.write_port(port, value);
    m.note_activity();
    m.entry_point();
}

}  // namespace dos
