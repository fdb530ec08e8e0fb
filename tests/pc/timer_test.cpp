// The 8253 channel 0 and the BIOS timer interrupt on the virtual clock.
#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/timer.h"
#include "tests/pc/virtual_pc.h"

namespace {

unsigned user_ticks = 0;
void count_user_tick(dos::Regs&) { ++user_ticks; }

TEST(Timer, Irq0RunsAtEighteenPointTwoHertzAndTheBiosCountsIt) {
    pc_test::VirtualPc pc;
    user_ticks = 0;
    uint32_t before = pc.machine.tick_count();
    pc.machine.run_program([] {
        dos::setvect(0x1C, &count_user_tick);
        dos::delay(60'000);
        return 0;
    });
    // 60 s * 1 193 182 / 65 536 Hz = 1092.4 ticks.
    EXPECT_EQ(user_ticks, 1092u);
    EXPECT_EQ(pc.machine.tick_count() - before, 1092u);
    EXPECT_GE(pc.clock.now(), 60'000 * pc::nanos_per_ms);
    EXPECT_LT(pc.clock.now(), 60'000 * pc::nanos_per_ms + pc::nanos_per_ms);
}

TEST(Timer, TickCountStartsAtTheTimeSinceMidnight) {
    pc_test::VirtualPc pc({2026, 1, 1, 12, 0, 0, 0, 4});
    // 43 200 s * 18.2065 Hz = 786 521.
    EXPECT_EQ(pc.machine.tick_count(), 786'521u);
    uint32_t reported = 0;
    pc.machine.run_program([&] {
        dos::Regs regs{};
        dos::int86(0x1A, regs);
        reported = uint32_t(regs.cx) << 16 | regs.dx;
        return 0;
    });
    EXPECT_EQ(reported, 786'521u);
}

TEST(Timer, ReprogrammedDivisorChangesTheRateAndTheLatchCountsDown) {
    pc::Timer timer(0);
    timer.write(pc::timer_port::control, 0x36, 0);  // channel 0, low/high, mode 3
    timer.write(pc::timer_port::channel0, 0x9C, 0);
    timer.write(pc::timer_port::channel0, 0x2E, 0);  // 2E9Ch = 11 932: 100 Hz
    EXPECT_EQ(timer.period(), 10'000'150);
    timer.write(pc::timer_port::control, 0x00, 5 * pc::nanos_per_ms);  // latch at half a period
    uint16_t count = uint16_t(timer.read(pc::timer_port::channel0, 0) |
                              timer.read(pc::timer_port::channel0, 0) << 8);
    EXPECT_NEAR(count, 11'932 / 2, 2);
    int ticks = 0;
    while (timer.take_due_tick(pc::nanos_per_second)) ++ticks;
    EXPECT_EQ(ticks, 99);  // the 100th is 15 us past the second
}

}  // namespace
