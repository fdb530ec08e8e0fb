// The FOSSIL driver's int 14h answers per port, and the plain BIOS without one.
#include "pc/fossil.h"

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"
#include "tests/support/memory_line.h"
#include "tests/support/start_date.h"

namespace pc {
namespace {

using pest_test::MemoryLine;

// Calls the FOSSIL driver's handler directly with register values and checks the answer in AX, the
// bytes on a MemoryLine that plays the caller, and the virtual clock. The line sits on port 0
// only, so other ports show how the driver treats calls that are not its own. Time stands still
// unless a test moves it: those about flushing install a wait callback that advances the clock and
// then calls fossil.update, which lets held bytes go out. The last test goes through int 14h in a
// whole machine instead.
struct FossilFixture : ::testing::Test {
    VirtualClock clock{pest_test::default_start};
    MemoryLine line{&clock};
    FossilDriver fossil;

    FossilFixture() { fossil.add_port(0, &line); }

    // AX carries the function in AH and its argument in AL, DX the port. The registers come back
    // by value, so successive calls share only the driver's state.
    dos::Regs call(uint16_t ax, uint16_t dx = 0) {
        dos::Regs r;
        r.ax = ax;
        r.dx = dx;
        fossil.handle(r);
        return r;
    }
};

TEST_F(FossilFixture, InitialisationAnswersTheSignatureOnItsPortsOnly) {
    struct Case {
        uint16_t ax;
        uint16_t port;
        uint16_t answer;
    } cases[] = {
        {0x1C00, 0, 0x1954},
        {0x0400, 0, 0x1954},
        {0x1C00, 1, 0x1C00},
        {0x0400, 3, 0x0400},
    };
    for (const Case& c : cases) {
        // DTR is lowered before each case, so finding it up afterwards proves that initialisation
        // raised it, and only for port 0.
        line.set_dtr(false);
        EXPECT_EQ(call(c.ax, c.port).ax, c.answer) << std::hex << c.ax << " port " << c.port;
        EXPECT_EQ(line.dtr(), c.port == 0);
    }
}

TEST(PlainBiosSerial, HasNoFossilSignature) {
    for (uint16_t ax : {0x1C00, 0x0400, 0x0300}) {
        dos::Regs r;
        r.ax = ax;
        plain_bios_serial(r);
        EXPECT_NE(r.ax, 0x1954) << std::hex << ax;
    }
}

TEST_F(FossilFixture, PeekAndReceiveTakeTheCallersBytesInOrder) {
    call(0x1C00);
    EXPECT_EQ(call(0x0C00).ax, 0xFFFF);
    line.send("AB");
    EXPECT_EQ(call(0x0C00).ax, 0x0041);
    EXPECT_EQ(call(0x0C00).ax, 0x0041);  // peeking takes nothing
    EXPECT_EQ(call(0x0200).ax, 0x0041);
    EXPECT_EQ(call(0x0200).ax, 0x0042);
    EXPECT_EQ(call(0x0C00).ax, 0xFFFF);

    line.send("xyz");
    call(0x0A00);  // purge input
    EXPECT_EQ(call(0x0C00).ax, 0xFFFF);
}

TEST_F(FossilFixture, StatusCarriesTheModemLinesAndTheBuffers) {
    call(0x1C00);
    EXPECT_EQ(call(0x0300).ax, 0x60B8);  // output room and empty; carrier, DSR, CTS, bit 3
    line.set_carrier(false);
    line.set_cts(false);
    // Losing carrier (80h) and CTS (10h) turns B8h into 28h: DSR and bit 3 remain.
    EXPECT_EQ(call(0x0300).ax & 0x00FF, 0x0028);
    line.set_carrier(true);
    line.send("k");
    // CTS is still down, so the low byte is A8h and not B8h; the waiting byte adds 01h to the high
    // byte.
    EXPECT_EQ(call(0x0300).ax, 0x61A8);  // a byte waiting
}

TEST_F(FossilFixture, TransmitReachesTheCallerAndDtrFollowsFunction06h) {
    call(0x1C00);
    // The cast to uint8_t keeps a negative char from spreading its sign bits into AH and changing
    // the function number.
    for (char c : std::string("hi!")) call(uint16_t(0x0100 | uint8_t(c)));
    EXPECT_EQ(line.received(), "hi!");
    EXPECT_EQ(call(0x0B00 | '?').ax, 1);
    EXPECT_EQ(line.received(), "hi!?");

    call(0x0600);
    EXPECT_FALSE(line.dtr());
    call(0x0601);
    EXPECT_TRUE(line.dtr());
    call(0x1D00);
    EXPECT_TRUE(line.dtr());  // closing leaves DTR alone
}

TEST_F(FossilFixture, FlushWaitsUntilThePacedLineHasTakenEverything) {
    line.set_byte_rate(100);
    fossil.set_wait([&] {
        const auto next = line.next_event(clock.now());
        ASSERT_TRUE(next.has_value());
        clock.advance_to(*next);
        fossil.update(clock.now());
    });
    call(0x1C00);
    for (char c : std::string("0123456789")) call(uint16_t(0x0100 | uint8_t(c)));
    // The clock has not moved since the first byte went out, so the other nine are still in the
    // driver's buffer.
    EXPECT_EQ(line.received(), "0");
    EXPECT_EQ(call(0x0300).ah() & 0x60, 0x20);  // room, not empty
    call(0x0800);
    EXPECT_EQ(line.received(), "0123456789");
    // At 100 bytes a second a byte takes 10 ms. The first leaves at 0, the tenth at 90 ms.
    EXPECT_EQ(clock.now(), 90 * nanos_per_ms);
}

TEST_F(FossilFixture, WaitingCallsGiveUpWithoutCarrier) {
    int waits = 0;
    fossil.set_wait([&] { ++waits; });
    call(0x1C00);
    line.set_carrier(false);
    EXPECT_EQ(call(0x0200).ah(), 0x80);  // receive: time-out
    call(0x0141);
    call(0x0800);  // flush returns although nothing was taken
    // Without carrier neither receive nor flush may enter the wait callback even once.
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(line.received(), "");
    // Throws away the 'A' still held; otherwise it could go out when carrier returns and the line
    // is updated.
    call(0x0900);  // purge output
    line.set_carrier(true);
    fossil.update(clock.now());
    EXPECT_EQ(line.received(), "");
}

TEST_F(FossilFixture, FlushGivesUpOnALineHeldBackForThirtySeconds) {
    fossil.set_wait([&] {
        clock.advance_to(clock.now() + nanos_per_second);
        fossil.update(clock.now());
    });
    call(0x1C00);
    line.set_cts(false);
    call(0x0141);
    call(0x0800);
    // Each wait adds one second, so the flush gave up after 30 of them. The byte stays buffered
    // and goes out once CTS is back.
    EXPECT_EQ(clock.now(), 30 * nanos_per_second);
    EXPECT_EQ(line.received(), "");
    line.set_cts(true);
    fossil.update(clock.now());
    EXPECT_EQ(line.received(), "A");
}

TEST(FossilInMachine, TransmitAndFlushWaitOnTheVirtualClock) {
    pc_test::VirtualPc pc;
    MemoryLine caller(&pc.clock);
    caller.set_byte_rate(1000);
    pc.machine.install_fossil(0, &caller);
    const std::string text(5000, '*');  // more than the driver buffers
    const int code = pc.machine.run_program([&] {
        dos::Regs r;
        r.ax = 0x1C00;
        dos::int86(0x14, r);
        if (r.ax != 0x1954) return 1;
        for (char c : text) {
            // AX is loaded afresh for every byte because the call returns its status there.
            r.ax = uint16_t(0x0100 | uint8_t(c));
            r.dx = 0;
            dos::int86(0x14, r);
        }
        r.ax = 0x0800;
        dos::int86(0x14, r);
        // Separate exit codes tell a missing signature (1) from bytes still unsent after the flush
        // (2).
        return caller.received().size() == text.size() ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(caller.received(), text);
    // At 1 ms a byte, the first of 5000 leaves at once and the last no sooner than 4999 ms.
    EXPECT_GE(pc.clock.now(), 4999 * nanos_per_ms);
}

}  // namespace
}  // namespace pc
