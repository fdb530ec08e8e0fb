// Output that cannot go: the caller's time limit while the transmit queue
// is full, and the bounded drain when a cut-off visit closes the port.
#include <gtest/gtest.h>

#include <string>

#include "door/lifecycle/door_init.h"
#include "door/serial/clock_tick.h"
#include "door/serial/uart_driver.h"
#include "tests/door/serial_rig.h"

using serial_test::open_com1;
using serial_test::SerialRig;
using serial_test::wait_until;

namespace {

enum class Hold {
    caller_xoff,        // the caller's Ctrl-S, and one more every 50 s
    line_takes_nothing  // and a key every 50 s
};

struct HoldCase {
    const char* name;
    Hold hold;
};

// Every 50 s of the virtual clock the caller sends `byte`, as a caller who
// keeps the inactivity limit away.
void trickle(SerialRig& rig, char byte) {
    rig.machine.add_observer([&rig, byte, next = 50.0]() mutable {
        if (rig.seconds() < next) return;
        next += 50;
        rig.caller.send(std::string(1, byte));
    });
}

void hold_output(SerialRig& rig, Hold hold) {
    if (hold == Hold::caller_xoff) {
        rig.caller.send("\x13");
        wait_until([] { return com_port.xoff_held == 1; }, 100);
    } else {
        rig.caller.set_xoff_hold(true);
    }
}

class OutputHeld : public ::testing::TestWithParam<HoldCase> {};

// Two minutes left: the visit ends when the third minute begins, with the
// list still waiting to go.
TEST_P(OutputHeld, TheTimeLimitEndsTheWaitForRoom) {
    const HoldCase& c = GetParam();
    SerialRig rig;
    rig.machine.set_virtual_time_limit(30 * 60 * pc::nanos_per_second, serial_test::hung);
    trickle(rig, c.hold == Hold::caller_xoff ? '\x13' : 'k');
    double waited = -1;
    uint8_t reason = 0;
    int code = rig.run([&] {
        open_com1();
        door_state.minutes_left_at_start = 2;
        hold_output(rig, c.hold);
        double t0 = rig.seconds();
        serial_send_string(std::string(8000, '#').c_str());
        waited = rig.seconds() - t0;
        reason = door_state.exit_reason;
        return 0;
    });
    ASSERT_NE(code, serial_test::hung) << "the wait outlived the visit's minutes by far";
    EXPECT_EQ(reason, 4) << "time used up";
    EXPECT_GT(waited, 120.0);
    EXPECT_LT(waited, 181.0);
}

INSTANTIATE_TEST_SUITE_P(Holds, OutputHeld,
                         ::testing::Values(HoldCase{"caller_xoff", Hold::caller_xoff},
                                           HoldCase{"line_takes_nothing",
                                                    Hold::line_takes_nothing}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
