// The drain at close, its stall periods, and the hang-up after a lost carrier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/serial/uart_driver.h"
#include "tests/door/serial_rig.h"

using serial_test::open_com1;
using serial_test::SerialRig;
using serial_test::wait_until;

namespace {

TEST(Drain, CloseSendsEverythingStillQueued) {
    SerialRig rig;
    rig.caller.set_byte_rate(1000);
    const std::string text(3000, '#');
    double took = -1;
    uint16_t stalled = 9;
    rig.run([&] {
        open_com1();
        serial_send_string(text.c_str());
        double t0 = rig.seconds();
        serial_close();
        took = rig.seconds() - t0;
        stalled = door_state.tx_stalled;
        return 0;
    });
    EXPECT_EQ(rig.caller.received(), text);
    EXPECT_EQ(stalled, 0);
    EXPECT_LT(took, 3.5);
}

enum class Hold {
    cts_low,
    caller_xoff,
    line_takes_nothing
};

struct HoldCase {
    const char* name;
    Hold hold;
};

class DrainHeld : public ::testing::TestWithParam<HoldCase> {};

// At close each stall period is as many 55 ms steps as bytes were queued:
// 100 bytes, five periods, 27.5 s.
TEST_P(DrainHeld, GivesUpAfterFiveStallPeriods) {
    const HoldCase& c = GetParam();
    SerialRig rig;
    double took = -1;
    uint16_t stalled = 0;
    uint16_t left = 0;
    rig.run([&] {
        open_com1();
        switch (c.hold) {
        case Hold::cts_low: rig.caller.set_cts(false); break;
        case Hold::caller_xoff:
            rig.caller.send("\x13");
            wait_until([] { return com_port.xoff_held == 1; }, 100);
            break;
        case Hold::line_takes_nothing: rig.caller.set_xoff_hold(true); break;
        }
        dos::delay(1);
        serial_send_string(std::string(100, '#').c_str());
        double t0 = rig.seconds();
        serial_close();
        took = rig.seconds() - t0;
        stalled = door_state.tx_stalled;
        left = serial_queued();
        return 0;
    });
    EXPECT_EQ(stalled, 1);
    EXPECT_NEAR(took, 5 * 100 * 0.055, 1.0);
    EXPECT_GT(left, 0);
    EXPECT_EQ(rig.caller.received(), "");
}

INSTANTIATE_TEST_SUITE_P(Holds, DrainHeld,
                         ::testing::Values(HoldCase{"cts_low", Hold::cts_low},
                                           HoldCase{"caller_xoff", Hold::caller_xoff},
                                           HoldCase{"line_takes_nothing",
                                                    Hold::line_takes_nothing}),
                         [](const auto& info) { return std::string(info.param.name); });

// Stall periods of one 55 ms step, on a line that needs five seconds: only
// bytes that keep flowing carry the wait through.
TEST(Drain, BytesFlowingUnderCtsKeepTheWaitGoing) {
    SerialRig rig;
    rig.caller.set_byte_rate(100);
    const std::string text(500, '=');
    uint16_t stalled = 9;
    rig.run([&] {
        open_com1();
        serial_send_string(text.c_str());
        door_state.drain_steps = 1;
        serial_wait_sent();
        stalled = door_state.tx_stalled;
        serial_close();
        return 0;
    });
    EXPECT_EQ(stalled, 0);
    EXPECT_EQ(rig.caller.received(), text);
}

TEST(Drain, XonFromTheCallerLetsTheQueueGoOn) {
    SerialRig rig;
    rig.run([&] {
        open_com1();
        rig.caller.send("\x13");
        wait_until([] { return com_port.xoff_held == 1; }, 100);
        serial_send_string("HELD");
        dos::delay(500);
        rig.caller.send("\x11");
        serial_close();
        return 0;
    });
    EXPECT_EQ(rig.caller.received(), "HELD");
}

struct Sample {
    double at;
    bool dtr;
};

class HangUp : public ::testing::TestWithParam<pc::UartKind> {};

// As door_exit runs it: door_abort still set from the lost carrier, on a
// line slow enough that an 8250's single holding register matters.
TEST_P(HangUp, DropsDtrForTwoSecondsThenSendsTheWholeCommandAfterThree) {
    SerialRig rig(GetParam());
    std::vector<Sample> samples;
    rig.machine.add_observer([&] { samples.push_back({rig.seconds(), rig.caller.dtr()}); });
    double t0 = -1, command_sent_after = -1;
    rig.run([&] {
        open_com1();
        rig.caller.set_carrier(false);
        wait_until([] { return door_state.carrier_lost == 1; }, 10000);
        // The modem has dropped the call and listens for commands again.
        rig.caller.set_carrier(true);
        rig.caller.set_byte_rate(240);
        t0 = rig.seconds();
        serial_hang_up();
        command_sent_after = rig.seconds() - t0;
        door_state.door_abort = 0;
        serial_close();
        return 0;
    });
    double dtr_low_from = -1, dtr_high_again = -1;
    for (const Sample& s : samples) {
        if (s.at < t0) continue;
        if (!s.dtr && dtr_low_from < 0) dtr_low_from = s.at - t0;
        if (s.dtr && dtr_low_from >= 0 && dtr_high_again < 0) dtr_high_again = s.at - t0;
    }
    EXPECT_NEAR(dtr_low_from, 0, 0.06);
    EXPECT_NEAR(dtr_high_again, 2.0, 0.06);
    EXPECT_NEAR(command_sent_after, 3.0, 0.1);
    EXPECT_EQ(rig.caller.received(), "ATH1\r");
    // Closed after a lost carrier: DTR and OUT2 as saved, RTS off.
    EXPECT_TRUE(rig.caller.dtr());
    EXPECT_FALSE(rig.caller.rts());
}

INSTANTIATE_TEST_SUITE_P(Kinds, HangUp,
                         ::testing::Values(pc::UartKind::ns16550a, pc::UartKind::ns8250),
                         [](const auto& info) {
                             return std::string(info.param == pc::UartKind::ns8250 ? "ns8250"
                                                                                   : "ns16550a");
                         });

}  // namespace
