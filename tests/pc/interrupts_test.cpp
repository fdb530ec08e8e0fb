// Vectors, INT, the interrupt flag and IRQ delivery at the PC's entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/dos.h"
#include "pc/machine_impl.h"
#include "tests/pc/virtual_pc.h"
#include "tests/support/memory_line.h"

namespace {

std::string trace;
dos::Isr previous_video = nullptr;
bool flag_inside_isr = true;
unsigned ticks_seen = 0;

void tracing_video_hook(dos::Regs& regs) {
    trace += "hook ";
    if (regs.ah() == 0x0E && regs.al() == 'x') regs.set_al('y');  // the hook changes the request
    previous_video(regs);
}

void counting_tick(dos::Regs&) {
    flag_inside_isr = dos::interrupts_enabled();
    ++ticks_seen;
}

void teletype(char c) {
    dos::Regs regs{};
    regs.set_ah(0x0E);
    regs.set_al(uint8_t(c));
    dos::int86(0x10, regs);
}

TEST(Interrupts, HookedVectorHandsOnToTheOneItReplaced) {
    pc_test::VirtualPc pc;
    trace.clear();
    pc.machine.run_program([] {
        previous_video = dos::getvect(0x10);
        dos::setvect(0x10, &tracing_video_hook);
        teletype('x');
        dos::setvect(0x10, previous_video);
        teletype('z');
        return 0;
    });
    EXPECT_EQ(trace, "hook ");
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 2), "yz");
}

TEST(Interrupts, TimerIrqWaitsWhileDisabledAndArrivesAtEnable) {
    pc_test::VirtualPc pc;
    ticks_seen = 0;
    unsigned while_disabled = 99, after_enable = 0;
    pc.machine.run_program([&] {
        dos::setvect(0x1C, &counting_tick);
        dos::disable();
        pc.clock.advance_to(pc.clock.now() + 200 * pc::nanos_per_ms);  // several ticks due
        dos::inportb(0x21);                                            // an entry point
        while_disabled = ticks_seen;
        dos::enable();
        after_enable = ticks_seen;
        return 0;
    });
    EXPECT_EQ(while_disabled, 0u);
    EXPECT_EQ(after_enable, 1u) << "ticks due while IF was clear collapse into one, as on a PC";
    EXPECT_FALSE(flag_inside_isr) << "an ISR runs with interrupts disabled";
}

TEST(Interrupts, GuardRestoresTheFlagAsItWas) {
    pc_test::VirtualPc pc;
    std::string states;
    pc.machine.run_program([&] {
        {
            dos::InterruptGuard outer;
            states += dos::interrupts_enabled() ? '1' : '0';
            { dos::InterruptGuard inner; }
            states += dos::interrupts_enabled() ? '1' : '0';
        }
        states += dos::interrupts_enabled() ? '1' : '0';
        return 0;
    });
    EXPECT_EQ(states, "001");
}

TEST(Interrupts, UnclaimedIrqIsMaskedAndEnded) {
    pc_test::VirtualPc pc;
    uint8_t mask = 0, in_service = 0xFF;
    pc.machine.run_program([&] {
        dos::outportb(0x21, 0x00);  // everything unmasked
        pc.machine.impl().pic.raise(5);
        dos::inportb(0x21);
        mask = dos::inportb(0x21);
        dos::outportb(0x20, 0x0B);
        in_service = dos::inportb(0x20);
        return 0;
    });
    EXPECT_EQ(mask, 0x20);
    EXPECT_EQ(in_service, 0x00);
}

}  // namespace

namespace {

// A clock that is not virtual, so the machine treats it as the host's, but
// whose time moves only when the test says.
class SteppedRealClock final : public pc::Clock {
  public:
    pc::Nanos now() const override { return now_; }
    pc::LocalDateTime local_time() const override { return {2026, 12, 25, 12, 0, 0, 0, 5}; }
    bool is_virtual() const override { return false; }
    void advance_to(pc::Nanos) override {}
    void step(pc::Nanos by) { now_ += by; }

  private:
    pc::Nanos now_ = 0;
};

unsigned user_ticks = 0;
void counting_user_tick(dos::Regs&) { ++user_ticks; }

}  // namespace

// On the host's clock an entry point reads the clock only now and then; a
// busy program still meets a due tick within a few hundred entry points,
// however its PIC writes and other changes fell among them.
TEST(Interrupts, OnTheHostClockABusyProgramMeetsADueTickWithinAFewHundredEntryPoints) {
    SteppedRealClock clock;
    pc::Machine machine({.clock = &clock});
    constexpr int limit = 100'000;
    int entries = limit;
    machine.run_program([&] {
        dos::setvect(0x1C, &counting_user_tick);
        // PIC writes and plain entry points by turns, for longer than lies
        // between two reads of the clock: a look asked for falls on every
        // place in the count.
        for (int turn = 0; turn < 600; ++turn) {
            dos::outportb(0x21, pc::Pic::boot_mask);  // a PIC write asks for a look
            dos::getvect(0x40);
        }
        user_ticks = 0;
        clock.step(pc::nanos_per_second);
        for (entries = 0; entries < limit && user_ticks == 0; ++entries) dos::getvect(0x40);
        return 0;
    });
    EXPECT_LE(entries, 300);
}

namespace {

int handler_entry_points = 0;

// A transmitter-empty handler that passes so many entry points before it
// acknowledges the cause and ends.
void busy_transmitter_isr(dos::Regs&) {
    for (int entry = 0; entry < handler_entry_points; ++entry) dos::getvect(0x40);
    dos::inportb(0x3FA);
    dos::outportb(0x3F9, 0x00);
    dos::outportb(0x20, 0x20);
}

}  // namespace

// However many entry points an interrupt handler passes, and wherever in
// the count between two reads of the clock it starts, the program after it
// still meets a due tick within a few hundred entry points.
TEST(Interrupts, OnTheHostClockATickIsMetAfterAHandlerOfAnyLength) {
    SteppedRealClock clock;
    pc::Machine machine({.clock = &clock});
    pest_test::MemoryLine line;
    machine.attach_com(1, &line);
    int worst = 0;
    machine.run_program([&] {
        dos::setvect(0x1C, &counting_user_tick);
        dos::setvect(0x0C, &busy_transmitter_isr);
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) & ~0x10));
        dos::outportb(0x3FC, 0x08);  // OUT2
        for (handler_entry_points = 0; handler_entry_points < 300; ++handler_entry_points) {
            for (int phase = 0; phase < 8; ++phase) {
                for (int entry = 0; entry < phase * 37; ++entry) dos::getvect(0x40);
                dos::outportb(0x3F9, 0x02);  // THR is empty: the handler runs
                user_ticks = 0;
                clock.step(pc::nanos_per_second);
                int entries = 0;
                for (; entries < 100'000 && user_ticks == 0; ++entries) dos::getvect(0x40);
                worst = std::max(worst, entries);
            }
        }
        return 0;
    });
    EXPECT_LE(worst, 300);
}
