// The CPU's side of interrupts: vector table, INT, the interrupt flag and IRQ delivery.
#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {

void Machine::Impl::look_at_entry(bool busy) {
    count_looked_entries();
    if (Nanos now = entry_time(); entry_work(now))
        deliver_pending(now);
    else
        plan_next_look();
    if (busy && virtual_clock && ++entries_since_wait >= entries_per_forced_wait) wait_for_event();
}

void Machine::Impl::sample_irq_lines(Nanos now) {
    if (now >= timer.next_tick()) latch_due_tick(now);
    if (!uart_lines_changed) return;
    uart_lines_changed = false;
    // The PC's 8259 is edge-triggered: a request is latched as its line rises.
    const uint8_t rising = uint8_t(uart_irq_lines & ~irq_levels);
    irq_levels = uart_irq_lines;
    pic.raise_lines(rising);
}

void Machine::Impl::latch_due_tick(Nanos now) {
    // A wait that ended at this tick has serviced the devices already.
    bool serviced = serviced_at >= timer.next_tick();
    bool owed = timer.next_tick() <= owed_ticks_until;
    if (pic.irr() & (1u << irq::timer)) {
        // The last tick is still unacknowledged: the ones due meanwhile
        // are lost, as on a PC whose interrupts stay off too long; a tick
        // slept through waits for its turn instead.
        while (!owed && timer.take_due_tick(now)) {
        }
    } else {
        timer.take_due_tick(now);
        pic.raise(irq::timer);
    }
    if (!serviced) service_now(now);
}

void Machine::Impl::irq_output_fell(const UartSlot& fallen) {
    if (unsigned(fallen.irq) >= uarts_holding_irq.size()) return;
    if (--uarts_holding_irq[fallen.irq] != 0) return;
    const uint8_t others = uint8_t(~(1u << fallen.irq));
    irq_levels = uint8_t(irq_levels & others);
    uart_irq_lines = uint8_t(uart_irq_lines & others);
}

void Machine::Impl::recount_uart_irq_lines() {
    uart_irq_lines = 0;
    uarts_holding_irq = {};
    for (const auto& slot : uarts)
        if (slot.irq_asserted) irq_output_rose(slot);
}

void Machine::Impl::deliver_pending() { deliver_pending(clock->now()); }

void Machine::Impl::deliver_pending(Nanos now) {
    sample_irq_lines(now);
    while (interrupt_flag && pic.has_requests()) {
        int line = pic.pending();
        if (line < 0) break;
        uint8_t vector = pic.acknowledge(line);
        interrupt_flag = false;
        // With interrupts off the handler's entry points have nothing to
        // deliver: they look again only at a change or a tick.
        plan_next_look();
        dos::Regs regs{};
        vectors[vector](regs);
        interrupt_flag = true;
        sample_irq_lines(entry_time());
    }
    plan_next_look();
}

void iret_isr(dos::Regs&) {}

// As an AT BIOS does for an IRQ without a handler: mask it and end it.
void unexpected_irq_isr(dos::Regs&) {
    Machine::Impl& m = Machine::current_impl();
    uint8_t in_service = m.pic.isr();
    for (int line = 0; line < 8; ++line) {
        if (in_service & (1u << line)) {
            m.pic.write(pic_port::data, uint8_t(m.pic.imr() | (1u << line)));
            break;
        }
    }
    m.pic.write(pic_port::command, pic_command::non_specific_eoi);
}

}  // namespace pc

namespace dos {

namespace {
pc::Machine::Impl& machine() { return pc::Machine::current_impl(); }

// INT, as int86 makes it when it looks.
void call_handler(uint8_t vector, Regs& regs) {
    pc::Machine::Impl& m = machine();
    const bool saved = m.interrupt_flag;
    m.interrupt_flag = false;
    m.vectors[vector](regs);
    pc::Machine::Impl& after = machine();
    after.restore_interrupt_flag(saved);
    after.entry_point();
}
}  // namespace

namespace detail {

void call_handler_after_look(uint8_t vector, Regs& regs) {
    machine().look_at_entry(true);
    call_handler(vector, regs);
}

// IF is back as the routine found it, with a request latched or the entry
// point due to look.
void handler_returned_and_look(bool saved) {
    pc::Machine::Impl& m = machine();
    if (saved && m.pic.has_requests()) m.ask_look();
    m.entry_point();
}

// CLI at an entry point that looks: edges that rose meanwhile are still
// latched in the PIC.
void clear_interrupt_flag_after_look() {
    pc::Machine::Impl& m = machine();
    // The next entry point looks again, with what this one latched.
    m.count_looked_entries();
    if (pc::Nanos now = m.entry_time(); m.entry_work(now)) m.sample_irq_lines(now);
    m.interrupt_flag = false;
}

// STI, with the flag already set, where a request is latched or the entry
// point looks.
void interrupts_on_and_look() {
    pc::Machine::Impl& m = machine();
    if (m.pic.has_requests()) m.ask_look();
    if (m.needs_look()) m.look_at_entry(false);
}

}  // namespace detail

Isr getvect(uint8_t vector) {
    pc::Machine::Impl& m = machine();
    m.entry_point();
    return m.vectors[vector];
}

void setvect(uint8_t vector, Isr isr) {
    pc::Machine::Impl& m = machine();
    m.vectors[vector] = isr ? isr : &pc::iret_isr;
    m.entry_point();
}

bool interrupts_enabled() { return machine().interrupt_flag; }

}  // namespace dos
