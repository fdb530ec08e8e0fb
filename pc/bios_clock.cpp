// The BIOS's timer interrupt (08h) and time-of-day service (int 1Ah).
#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {

namespace {
constexpr uint32_t ticks_per_day = 0x1800B0;

enum class TimeOfDayFunction : uint8_t {
    read_tick_count = 0x00,
    set_tick_count = 0x01,
};
}  // namespace

void bios_timer_isr(dos::Regs&) {
    Machine::Impl& m = Machine::current_impl();
    if (++m.bios_ticks >= ticks_per_day) {
        m.bios_ticks = 0;
        m.midnight_passed = true;
    }
    dos::Regs user{};
    dos::int86(vector_number::user_timer_tick, user);
    dos::outportb(pic_port::command, pic_command::non_specific_eoi);
}

void bios_time_of_day_isr(dos::Regs& regs) {
    Machine::Impl& m = Machine::current_impl();
    m.set_interrupt_flag(true);  // the BIOS serves with interrupts on
    switch (TimeOfDayFunction(regs.ah())) {
    case TimeOfDayFunction::read_tick_count:
        regs.cx = uint16_t(m.bios_ticks >> 16);
        regs.dx = uint16_t(m.bios_ticks);
        regs.set_al(m.midnight_passed ? 1 : 0);
        m.midnight_passed = false;
        m.status_poll();
        break;
    case TimeOfDayFunction::set_tick_count:
        m.bios_ticks = (uint32_t(regs.cx) << 16 | regs.dx) % ticks_per_day;
        m.midnight_passed = false;
        break;
    default: regs.carry = true; break;
    }
}

}  // namespace pc
