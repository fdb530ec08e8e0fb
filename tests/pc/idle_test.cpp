// Waiting: idle key polls and delays move the virtual clock to the next event.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "pc/dos.h"
#include "pc/machine_impl.h"
#include "pc/timer.h"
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

// Ticks of the 8253 at its boot divisor that have fallen due by `now` on a
// clock that started at 0.
unsigned ticks_due_by(pc::Nanos now) {
    unsigned due = 0;
    while (pc::Nanos(__int128(due + 1) * pc::Timer::boot_divisor * pc::nanos_per_second /
                     pc::Timer::input_hz) <= now)
        ++due;
    return due;
}

// Ten idle minutes waiting for a key, the machine waking at every tick or
// sleeping through twelve at a time: every tick reaches the program's
// handler and the BIOS count, none lost, none twice.
TEST(Idle, TickCountAfterALongWaitForAKeyIsExact) {
    for (unsigned per_wake : {1u, 12u}) {
        SCOPED_TRACE(per_wake);
        pc::VirtualClock clock{pest_test::default_start};
        pc::Machine machine(pc::MachineConfig{&clock, per_wake});
        unsigned wakes = 0;
        machine.add_observer([&] {
            ++wakes;
            if (clock.now() >= 600 * pc::nanos_per_second && machine.impl().keyboard.empty())
                machine.press_key(0x1C0D);
        });
        const uint32_t bios_ticks_at_start = machine.tick_count();
        ticks = 0;
        machine.run_program([&] {
            dos::setvect(0x1C, &count_tick);
            while (!key_waiting()) {
            }
            return 0;
        });
        const unsigned due = ticks_due_by(clock.now());
        EXPECT_GE(due, 600u * 1'193'182 / 65'536);
        EXPECT_EQ(ticks, due);
        EXPECT_EQ(machine.tick_count() - bios_ticks_at_start, due);
        // It slept through the ticks it was allowed to.
        EXPECT_LE(wakes, due / per_wake + 2);
    }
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
struct HungUpSource : pc::Waitable {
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
    machine.add_waitable(&source);
    machine.run_program([] {
        dos::delay(30);
        return 0;
    });
    // A wait ends at a tick or the delay's end: a few services, not thousands.
    EXPECT_LT(source.services, 10u);
}

}  // namespace

// A line whose host side is a pipe: service() moves what the pipe holds into
// the line, as a host backend does, and counts the calls.
struct PipeLine : pc::WaitableLine {
    int fds[2] = {-1, -1};
    bool has_handle = true;
    std::string input;
    bool hung_up = false;
    unsigned services = 0;
    PipeLine() {
        if (::pipe(fds) != 0) fds[0] = fds[1] = -1;
    }
    ~PipeLine() override {
        ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
    }
    size_t read(uint8_t* buffer, size_t max) override {
        size_t n = std::min(max, input.size());
        std::copy_n(input.begin(), n, buffer);
        input.erase(0, n);
        return n;
    }
    size_t available() override { return input.size(); }
    size_t write(const uint8_t*, size_t count) override { return count; }
    pc::ModemStatus modem_status() override { return {true, true, !hung_up, false}; }
    void set_dtr(bool) override {}
    void set_rts(bool) override {}
    int wait_handle() const override { return has_handle && !hung_up ? fds[0] : -1; }
    void service() override {
        ++services;
        pollfd entry{fds[0], POLLIN, 0};
        if (hung_up || poll(&entry, 1, 0) <= 0) return;
        char buffer[64];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got > 0)
            input.append(buffer, size_t(got));
        else
            hung_up = true;
    }
};

constexpr uint16_t com1_data = 0x3F8;
constexpr uint16_t com1_line_status = 0x3FD;

TEST(Idle, ALineGetsItsHostIoOnlyWhenItsHandleHasSomethingOrItHasNoHandle) {
    enum class Far {
        quiet,
        typed,
        hung_up,
        no_handle
    };
    struct Case {
        Far far;
        // In a second of waits (18 ticks and the end of the delay). A line
        // that has seen its far end hang up gives up its handle.
        unsigned services;
        bool carrier_after;
    };
    for (Case c : {Case{Far::quiet, 0, true},
                   Case{Far::typed, 1, true},
                   Case{Far::hung_up, 19, false},
                   Case{Far::no_handle, 19, true}}) {
        pc_test::VirtualPc pc;
        PipeLine line;
        ASSERT_GE(line.fds[0], 0);
        line.has_handle = c.far != Far::no_handle;
        if (c.far == Far::typed) {
            ASSERT_EQ(::write(line.fds[1], "k", 1), 1);
        }
        if (c.far == Far::hung_up) {
            ::close(line.fds[1]);
            line.fds[1] = -1;
        }
        pc.machine.attach_com(1, &line);
        uint8_t status = 0, byte = 0;
        pc.machine.run_program([&] {
            dos::delay(1000);
            status = dos::inportb(com1_line_status);
            byte = dos::inportb(com1_data);
            return 0;
        });
        EXPECT_EQ(line.services, c.services) << int(c.far);
        EXPECT_EQ(line.modem_status().dcd, c.carrier_after) << int(c.far);
        if (c.far == Far::typed) {
            EXPECT_TRUE(status & 0x01);  // data ready
            EXPECT_EQ(byte, 'k');
        }
    }
}
