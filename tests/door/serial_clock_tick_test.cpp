// The clock tick: carrier watch, the idle caller's bells and cut-off, suspension.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/console/door_input.h"
#include "door/serial/clock_tick.h"
#include "tests/door/serial_rig.h"

using serial_test::open_com1;
using serial_test::SerialRig;
using serial_test::wait_until;

namespace {

constexpr unsigned minute_ms = 60'000;
// One tick is about 0.055 seconds, so an idle minute of 59 times 19, or 1121 ticks, lasts about
// 61.6 seconds. The tests use it for idle times and real minutes for waiting.
constexpr double tick_s = 65536.0 / 1193182.0;
// The handler's idle minute: 59 seconds of 19 ticks.
constexpr double idle_minute_s = 59 * 19 * tick_s;

size_t bells_in(const std::string& s) { return size_t(std::count(s.begin(), s.end(), '\a')); }

TEST(ClockTick, TenChecksWithoutCarrierEndTheRunAfterAboutFiveSeconds) {
    SerialRig rig;
    double ended_at = -1;
    uint16_t lost = 0;
    uint8_t reason = 0;
    rig.run([&] {
        open_com1();
        double t0 = rig.seconds();
        rig.caller.set_carrier(false);
        // The wait is four times longer than the expected five seconds, so a late cut-off fails on
        // its measured time and not on a timeout.
        wait_until([] { return door_state.door_abort == 1; }, 20000);
        ended_at = rig.seconds() - t0;
        lost = door_state.carrier_lost;
        reason = door_state.exit_reason;
        serial_close();
        return 0;
    });
    // The first check comes 10 ticks after the open, then one every 9: the
    // tenth is 91 ticks in.
    EXPECT_NEAR(ended_at, 91 * tick_s, 2 * tick_s);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(reason, 1);
}

TEST(ClockTick, TenSingleMissedChecksSpreadOverAnHourEndTheRunToo) {
    SerialRig rig;
    // The starting values are the opposite of what is expected, so a run that ends early cannot
    // pass.
    uint16_t abort_after_nine = 9, abort_after_ten = 0;
    uint8_t reason = 0;
    rig.run([&] {
        open_com1();
        // Nine pauses of six minutes make 54 minutes without a key. The idle limits are set far
        // above that, so only the carrier can end the run.
        door_set_inactivity(250, 250);
        for (uint16_t miss = 1; miss <= 10; ++miss) {
            rig.caller.set_carrier(false);
            // The carrier comes back as soon as the check has been counted, well before the next
            // one nine ticks later, so each round adds exactly one miss. The count is not reset
            // when the carrier returns, which is why ten misses far apart are enough.
            wait_until([&] { return clock_tick.no_carrier_count == miss; }, 2000);
            rig.caller.set_carrier(true);
            if (miss == 9) abort_after_nine = door_state.door_abort;
            if (miss < 10) dos::delay(6 * minute_ms);
        }
        abort_after_ten = door_state.door_abort;
        reason = door_state.exit_reason;
        serial_close();
        return 0;
    });
    EXPECT_EQ(abort_after_nine, 0);
    EXPECT_EQ(abort_after_ten, 1);
    EXPECT_EQ(reason, 1);
}

// The warning and the limit are in idle minutes. With 1 and 3 the caller hears bells after minutes
// 1 and 2 and is cut off at 3. With both at 3 the first bell is already the last one, so the
// caller hears none.
struct IdleCase {
    const char* name;
    uint16_t warn, limit;
    size_t caller_bells;
    bool ends;
    double ends_after_minutes;
};

class IdleCaller : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleCaller, HearsTheWarningsAndIsCutOffAtTheLimit) {
    const IdleCase& c = GetParam();
    SerialRig rig;
    double ended_at = -1;
    uint8_t reason = 0;
    rig.run([&] {
        open_com1();
        door_set_inactivity(c.warn, c.limit);
        double t0 = rig.seconds();
        // Seven real minutes are 420 seconds, or about 6.8 idle minutes. That leaves room for six
        // full ones: with the warning at 4, bells come at 4, 5 and 6 and the visit goes on,
        // although the limit of 3 is long past.
        if (wait_until([] { return door_state.door_abort == 1; }, 7 * minute_ms))
            ended_at = rig.seconds() - t0;
        reason = door_state.exit_reason;
        // The reason has been saved by now. With the flag down again, serial_close does not find a
        // visit that is being cut off.
        door_state.door_abort = 0;
        serial_close();
        return 0;
    });
    EXPECT_EQ(bells_in(rig.caller.received()), c.caller_bells);
    if (c.ends) {
        EXPECT_NEAR(ended_at, c.ends_after_minutes * idle_minute_s, 1.5);
        EXPECT_EQ(reason, 2);
        // The last bell rings at the PC only.
        EXPECT_EQ(rig.machine.bell_count(), c.caller_bells + 1);
    } else {
        EXPECT_EQ(ended_at, -1);
        EXPECT_EQ(rig.machine.bell_count(), c.caller_bells);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, IdleCaller,
                         ::testing::Values(IdleCase{"warn_1_limit_3", 1, 3, 2, true, 3},
                                           IdleCase{"warn_equals_limit", 3, 3, 0, true, 3},
                                           // The limit is only compared from the warning on.
                                           IdleCase{"warn_above_limit", 4, 3, 3, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two switches silence the bell at the PC only. With limits 1 and 3 the PC would ring three
// times, while the caller gets two bells in every case.
struct LocalBellCase {
    const char* name;
    uint16_t local_display, local_bell_off;
    unsigned local_bells;
};

class LocalBell : public ::testing::TestWithParam<LocalBellCase> {};

TEST_P(LocalBell, RingsAtThePcOnlyWhileTheDisplayIsOnAndTheAlarmOff) {
    const LocalBellCase& c = GetParam();
    SerialRig rig;
    rig.run([&] {
        open_com1();
        door_state.local_display = c.local_display;
        door_state.local_bell_off = c.local_bell_off;
        door_set_inactivity(1, 3);
        // The cut-off is due after three idle minutes, about 185 seconds, so four real minutes
        // leave a margin.
        wait_until([] { return door_state.door_abort == 1; }, 4 * minute_ms);
        door_state.door_abort = 0;
        serial_close();
        return 0;
    });
    EXPECT_EQ(rig.machine.bell_count(), c.local_bells);
    EXPECT_EQ(bells_in(rig.caller.received()), 2u);
}

INSTANTIATE_TEST_SUITE_P(Switches, LocalBell,
                         ::testing::Values(LocalBellCase{"display_on", 1, 0, 3},
                                           LocalBellCase{"display_off", 0, 0, 0},
                                           LocalBellCase{"caller_alarm_on", 1, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClockTick, LocalModeNeverLooksAtTheCarrierButStillTimesOut) {
    SerialRig rig;
    rig.caller.set_carrier(false);
    double ended_at = -1;
    uint8_t reason = 0;
    uint16_t lost = 9;
    rig.run([&] {
        serial_test::begin_visit();
        // Local mode has to be set before the port is opened: the line is then left alone, with
        // DTR down and nothing sent to the caller, while the idle count runs as usual and rings
        // three times at the PC.
        door_state.local_mode = 1;
        serial_open(0);
        door_set_inactivity(1, 3);
        double t0 = rig.seconds();
        wait_until([] { return door_state.door_abort == 1; }, 4 * minute_ms);
        ended_at = rig.seconds() - t0;
        reason = door_state.exit_reason;
        lost = door_state.carrier_lost;
        door_state.door_abort = 0;
        serial_close();
        return 0;
    });
    EXPECT_NEAR(ended_at, 3 * idle_minute_s, 1.5);
    EXPECT_EQ(reason, 2);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(rig.machine.bell_count(), 3u);
    EXPECT_FALSE(rig.caller.dtr());
    EXPECT_EQ(rig.caller.received(), "");
}

TEST(ClockTick, WhileSuspendedWatchesNothingAndCountsNothing) {
    SerialRig rig;
    uint16_t abort_while_busy = 9, refresh_while_busy = 9, abort_after = 0;
    uint8_t reason = 0;
    rig.run([&] {
        open_com1();
        door_set_inactivity(1, 3);
        door_state.status_refresh = 0;
        // While this flag is set the handler does none of its work. Five minutes pass without
        // carrier and beyond the idle limit of 3, and still there is no cut-off, no bell and no
        // request to redraw the status line.
        clock_tick.tick_busy = 1;
        rig.caller.set_carrier(false);
        dos::delay(5 * minute_ms);
        abort_while_busy = door_state.door_abort;
        refresh_while_busy = door_state.status_refresh;
        clock_tick.tick_busy = 0;
        // Ten seconds are enough for ten carrier checks but far too short for an idle minute. The
        // reason must be 1 for the carrier; idle time counted during the suspension would show as
        // a bell or as reason 2.
        wait_until([] { return door_state.door_abort == 1; }, 10000);
        abort_after = door_state.door_abort;
        reason = door_state.exit_reason;
        serial_close();
        return 0;
    });
    EXPECT_EQ(abort_while_busy, 0);
    EXPECT_EQ(refresh_while_busy, 0);
    EXPECT_EQ(rig.machine.bell_count(), 0u);
    EXPECT_EQ(abort_after, 1);
    EXPECT_EQ(reason, 1);
}

// On a slow line the queue is still going out when the first idle minute
// ends: that bell is heard at the PC only; the next one reaches the caller.
TEST(ClockTick, WarningBellIsNotSentWhileTheQueueIsGoingOut) {
    SerialRig rig;
    // At 10 bytes a second the 200 characters take 20 seconds. Sent at second 55, they are still
    // going out when the first idle minute ends at about 61.6.
    rig.caller.set_byte_rate(10);
    const std::string text(200, '*');
    rig.run([&] {
        open_com1();
        door_set_inactivity(1, 3);
        dos::delay(55'000);
        serial_send_string(text.c_str());
        // This brings the clock to about 135 seconds, past the second idle minute at about 123 and
        // short of the third at about 185, where the visit would be cut off. So the PC rings twice
        // and the caller gets one bell, behind the text.
        dos::delay(minute_ms + 20'000);
        serial_close();
        return 0;
    });
    EXPECT_EQ(rig.caller.received(), text + "\a");
    EXPECT_EQ(rig.machine.bell_count(), 2u);
}

}  // namespace
