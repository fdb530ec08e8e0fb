// Waiting: idle key polls and delays move the virtual clock to the next event.
#include <gtest/gtest.h>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/machine_impl.h"
#include "tests/pc/virtual_pc.h"

namespace {

bool key_waiting() {
    dos::Regs regs{};
    regs.set_ah(0x01);
    dos::int86(0x16, regs);
    return !regs.zero;
}

unsigned ticks = 0;
void count_tick(dos::Regs&) { ++ticks; }

TEST(Idle, PollingForAKeyAdvancesTimeTickByTick) {
    pc_test::VirtualPc pc;
    pc.machine.add_observer([&] {
        if (pc.clock.now() >= 10 * pc::nanos_per_second && pc.machine.impl().keyboard.empty())
            pc.machine.press_key(0x1C0D);
    });
    ticks = 0;
    unsigned polls = 0;
    pc.machine.run_program([&] {
        dos::setvect(0x1C, &count_tick);
        while (!key_waiting()) ++polls;
        return 0;
    });
    EXPECT_GE(pc.clock.now(), 10 * pc::nanos_per_second);
    EXPECT_LT(pc.clock.now(), 10 * pc::nanos_per_second + 55 * pc::nanos_per_ms);
    EXPECT_EQ(ticks, 183u);
    // A handful of polls per tick: the machine waited instead of spinning.
    EXPECT_LT(polls, 183u * 10);
}

TEST(Idle, DelayLastsItsTimeWithInterruptsServed) {
    struct Case {
        unsigned ms;
        unsigned ticks;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{55, 1}, Case{1000, 18}}) {
        pc_test::VirtualPc pc;
        ticks = 0;
        pc.machine.run_program([&] {
            dos::setvect(0x1C, &count_tick);
            dos::delay(c.ms);
            return 0;
        });
        EXPECT_EQ(pc.clock.now(), pc::Nanos(c.ms) * pc::nanos_per_ms) << c.ms;
        EXPECT_EQ(ticks, c.ticks) << c.ms;
    }
}

TEST(Idle, SpinningOnAStatusPortLetsTimePass) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([&] {
        uint32_t start = pc.machine.tick_count();
        // Spin on the timer's latch-free port until the BIOS tick count moves.
        while (pc.machine.tick_count() == start) dos::inportb(0x21);
        return 0;
    });
    EXPECT_GT(pc.clock.now(), 0);
}

void polling_tick(dos::Regs&) {
    ++ticks;
    for (int i = 0; i < 300; ++i) dos::inportb(0x21);  // the same value every time
}

TEST(Idle, PollsInsideAnInterruptHandlerDoNotLetTimePass) {
    pc_test::VirtualPc pc;
    ticks = 0;
    pc.machine.run_program([] {
        dos::setvect(0x1C, &polling_tick);
        dos::delay(1000);
        return 0;
    });
    EXPECT_EQ(pc.clock.now(), pc::nanos_per_second);
    EXPECT_EQ(ticks, 18u);
}

TEST(Idle, AProgramThatNeverPollsIdlyStillReachesItsTimeLimit) {
    pc_test::VirtualPc pc;
    pc.machine.set_virtual_time_limit(pc::nanos_per_second, 42);
    int code = pc.machine.run_program([] {
        for (;;) {
            dos::Regs regs{};
            regs.set_ah(0x0E);
            regs.set_al('.');
            dos::int86(0x10, regs);  // busy output, never a key check
        }
        return 0;
    });
    EXPECT_EQ(code, 42);
}

// A source whose descriptor has hung up: the writing end of a pipe whose
// reader is gone reports only an error.
struct HungUpSource : pc::EventSource {
    int fds[2] = {-1, -1};
    unsigned services = 0;
    HungUpSource() {
        if (pipe(fds) == 0) ::close(fds[0]);
    }
    ~HungUpSource() override { ::close(fds[1]); }
    int wait_handle() const override { return fds[1]; }
    void service() override { ++services; }
};

TEST(Idle, OnTheRealClockAHungUpHandleDoesNotTurnTheWaitIntoASpin) {
    pc::Machine machine;
    HungUpSource source;
    ASSERT_GE(source.fds[1], 0);
    machine.add_event_source(&source);
    machine.run_program([] {
        dos::delay(30);
        return 0;
    });
    // A wait ends at a tick or the delay's end: a few services, not thousands.
    EXPECT_LT(source.services, 10u);
}

}  // namespace
