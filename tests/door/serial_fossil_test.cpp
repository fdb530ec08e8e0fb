// The serial side through a FOSSIL driver on int 14h.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/lifecycle/door_init.h"
#include "door/serial/fossil_interface.h"
#include "tests/door/drop_file_builders.h"
#include "tests/door/serial_rig.h"
#include "tests/support/scenario.h"

using serial_test::read_all;
using serial_test::SerialRig;
using serial_test::wait_until;

namespace {

// The int 14h calls the door made, as "AH:AL" pairs, and the driver under them.
std::string calls;
// The handler that was on int 14h before the recorder went in. Calls the recorder does not answer
// itself are passed on to it, so the FOSSIL driver still does the real work.
dos::Isr driver = nullptr;
// This outlives a test, since it sits at file scope: whoever sets it must clear it again, or the
// next test's driver refuses 1Ch too.
bool refuse_extended_init = false;

// The clock tick's carrier checks (03h) come at any moment and are left out.
void recording_int14(dos::Regs& regs) {
    // One entry is six characters, as in "1D:00 ", and the terminator makes seven, so eight bytes
    // hold it.
    char text[8];
    std::snprintf(text, sizeof text, "%02X:%02X ", regs.ah(), regs.al());
    if (regs.ah() != 0x03) calls += text;
    // The refused call has already been recorded by now. Returning here keeps it from the real
    // driver, which would have accepted it.
    if (refuse_extended_init && regs.ah() == 0x1C) {
        regs.ax = 0;  // an older driver: 1Ch is not one of its functions
        return;
    }
    driver(regs);
}

// Call it once in a program, at the point from which calls matter. A second call would find
// recording_int14 on the vector and store it as the driver, and the recorder would then call
// itself without end.
void record_int14() {
    calls.clear();
    driver = dos::getvect(0x14);
    dos::setvect(0x14, recording_int14);
}

// One kind of driver, and the int 14h calls that serial_close must make on it, in order and with
// nothing in between.
struct DriverCase {
    const char* name;
    bool extended_init;
    const char* closing_calls;
};

class FossilDriverKinds : public ::testing::TestWithParam<DriverCase> {};

// The init and the close have to match: a port started with 1Ch is ended with 1Dh, and one started
// with 04h is ended with 05h. In both cases 08h comes first, so that output still in the driver's
// buffer goes out before the port is given up.
TEST_P(FossilDriverKinds, CarriesTheSessionAndClosesWithThePartnerOfItsInit) {
    const DriverCase& c = GetParam();
    SerialRig rig(SerialRig::Fossil{});
    refuse_extended_init = !c.extended_init;
    uint16_t init = 9, port = 9, nothing_waiting = 9, something_waiting = 0;
    std::string got, close_calls;
    rig.run([&] {
        serial_test::begin_visit();
        // The recorder must be in place before fossil_init, because the refusal of 1Ch happens
        // inside it.
        record_int14();
        init = fossil_init(1);
        port = door_state.port_number;
        serial_open(port);
        serial_send_string("HELLO");
        nothing_waiting = serial_byte_waiting();
        rig.caller.send("A");
        wait_until([] { return serial_byte_waiting() != 0; }, 100);
        something_waiting = serial_byte_waiting();
        got = read_all();
        // Drops the calls of the init and the session, so that the comparison sees those of
        // serial_close alone.
        calls.clear();
        serial_close();
        close_calls = calls;
        return 0;
    });
    refuse_extended_init = false;
    EXPECT_EQ(init, 0);
    EXPECT_EQ(port, 0) << "port digit 1 is the driver's first port";
    EXPECT_EQ(nothing_waiting, 0);
    EXPECT_NE(something_waiting, 0);
    EXPECT_EQ(got, "A");
    EXPECT_EQ(rig.caller.received(), "HELLO");
    EXPECT_EQ(close_calls, c.closing_calls);
}

INSTANTIATE_TEST_SUITE_P(Drivers, FossilDriverKinds,
                         ::testing::Values(DriverCase{"answers_1c", true, "08:00 1D:00 "},
                                           DriverCase{"answers_only_04", false, "08:00 05:00 "}),
                         [](const auto& info) { return std::string(info.param.name); });

// The UART on COM1 is there to show that a failed fossil_init does not fall back on it: the door
// ends up in local mode instead.
TEST(Fossil, NoDriverFailsTheInitAndLeavesLocalMode) {
    SerialRig rig;  // a UART on COM1, but no FOSSIL resident
    uint16_t init = 0, fossil = 9, local = 0;
    rig.run([&] {
        init = fossil_init(1);
        fossil = door_state.fossil_mode;
        local = door_state.local_mode;
        return 0;
    });
    EXPECT_EQ(init, 1);
    EXPECT_EQ(fossil, 0);
    EXPECT_EQ(local, 1);
}

TEST(Fossil, CarrierLossIsNoticedByTheClockTick) {
    SerialRig rig(SerialRig::Fossil{});
    double ended_at = -1;
    uint8_t reason = 0;
    rig.run([&] {
        serial_test::begin_visit();
        fossil_init(1);
        serial_open(door_state.port_number);
        double t0 = rig.seconds();
        rig.caller.set_carrier(false);
        // The loop only lets time pass and polls no keys or serial calls, so door_abort can only
        // come from the clock tick. The 20 s limit leaves ample room for the 5 s expected.
        wait_until([] { return door_state.door_abort == 1; }, 20000);
        ended_at = rig.seconds() - t0;
        reason = door_state.exit_reason;
        door_state.door_abort = 0;
        serial_close();
        return 0;
    });
    EXPECT_NEAR(ended_at, 5.0, 0.2);
    EXPECT_EQ(reason, 1);
}

TEST(Fossil, DtrGoesThroughTheDriverAlone) {
    SerialRig rig(SerialRig::Fossil{});
    bool dtr_after_off = true, dtr_after_on = false;
    std::string dtr_calls;
    rig.run([&] {
        serial_test::begin_visit();
        fossil_init(1);
        serial_open(door_state.port_number);
        // Recording starts after the open, so the list holds the two DTR calls and nothing of the
        // init. Function 06h takes the new state in AL: 0 lowers DTR, 1 raises it.
        record_int14();
        serial_dtr_off();
        dtr_after_off = rig.caller.dtr();
        serial_dtr_on();
        dtr_after_on = rig.caller.dtr();
        dtr_calls = calls;
        serial_close();
        return 0;
    });
    EXPECT_EQ(dtr_calls, "06:00 06:01 ");
    EXPECT_FALSE(dtr_after_off);
    EXPECT_TRUE(dtr_after_on);
}

// The driver's buffer, as this PC's FOSSIL driver has it.
constexpr int driver_buffer_size = 4096;

TEST(Fossil, FreeSpaceIsTheRoomInTheDriversBuffer) {
    SerialRig rig(SerialRig::Fossil{});
    rig.caller.set_xoff_hold(true);  // the far end takes nothing for now
    uint16_t at_start = 0, when_full = 9, once_taken = 0;
    int sent = 0;
    rig.run([&] {
        serial_test::begin_visit();
        fossil_init(1);
        serial_open(door_state.port_number);
        at_start = serial_free_space();
        // The count limits the loop should the free space never reach 0. Since the far end takes
        // nothing, bytes pile up in the driver until it reports no room.
        while (sent < driver_buffer_size && serial_free_space() != 0) {
            serial_send_byte('x');
            ++sent;
        }
        when_full = serial_free_space();
        rig.caller.set_xoff_hold(false);
        wait_until([] { return serial_free_space() != 0; }, 1000);
        once_taken = serial_free_space();
        serial_close();
        return 0;
    });
    EXPECT_NE(at_start, 0);
    EXPECT_EQ(when_full, 0) << "after " << sent << " bytes";
    EXPECT_NE(once_taken, 0);
    // Matching the count of bytes sent shows that filling the buffer to the brim lost none of
    // them.
    EXPECT_EQ(rig.caller.received(), std::string(size_t(sent), 'x'));
}

// The hold must be on before the first string is sent, or some of it could leave before the
// discard. It is lifted only after the discard, so anything left of "HELD UP" would arrive ahead
// of "AFTER" and spoil the comparison.
TEST(Fossil, DiscardedOutputNeverReachesTheCaller) {
    SerialRig rig(SerialRig::Fossil{});
    rig.caller.set_xoff_hold(true);
    rig.run([&] {
        serial_test::begin_visit();
        fossil_init(1);
        serial_open(door_state.port_number);
        serial_send_string("HELD UP");
        serial_discard_output();
        rig.caller.set_xoff_hold(false);
        serial_send_string("AFTER");
        wait_until([&] { return rig.caller.received().size() >= 5; }, 1000);
        serial_close();
        return 0;
    });
    EXPECT_EQ(rig.caller.received(), "AFTER");
}

// door_init with a FOSSIL port, a line typed and echoed, door_exit: every
// byte on the caller's line went through int 14h.
TEST(Fossil, CarriesAWholeVisitFromDoorInitToDoorExit) {
    pest_test::Scenario s;
    s.caller_on_fossil(0);
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
    s.wait_for_caller_text("Your pest?").caller_types("rat\r");
    int code = -1;
    std::string line, close_calls;
    s.run([&] {
        char path[] = "C:\\DOOR.SYS";
        code = door_init(path, "PORT:F:1");
        record_int14();
        door_puts("Your pest? ");
        door_input();
        line = door_state.door_input_buffer;
        // Only the calls of door_exit are kept. It also prints its farewell through int 14h, so
        // the test looks at the tail of the list and not the whole.
        calls.clear();
        door_exit();
        close_calls = calls;
        return 0;
    });
    EXPECT_EQ(code, 0);
    // The stored line is in capitals while the echo on the caller's line stays as typed, hence
    // "RAT" here and "rat" below.
    EXPECT_EQ(line, "RAT");
    const std::string& got = s.line().received();
    EXPECT_NE(got.find("Your pest? rat"), std::string::npos) << got;
    EXPECT_NE(got.find("Returning to system"), std::string::npos) << got;
    // Twelve characters are the two closing entries of six each. The assertion stops the test on a
    // shorter list, where size() - 12 would wrap round to a huge offset and substr would throw.
    ASSERT_GE(close_calls.size(), 12u);
    EXPECT_EQ(close_calls.substr(close_calls.size() - 12), "08:00 1D:00 ");
}

}  // namespace
