// The scripted caller: pacing on the clock, flow control and carrier.
#include "tests/support/memory_line.h"

#include <gtest/gtest.h>

#include "tests/support/start_date.h"

namespace pest_test {
namespace {

using namespace pc;

// Drives the caller's line directly, with no UART or door between: what the caller sends is read
// out, and what is written is kept as received. Without a clock bytes move at once; with a clock
// and a byte rate both directions are paced, and the tests advance the clock by hand. read_now
// takes at most 64 bytes off the line per call.
std::string read_now(MemoryLine& line) {
    uint8_t buffer[64];
    const size_t n = line.read(buffer, sizeof buffer);
    return std::string(reinterpret_cast<char*>(buffer), n);
}

// Returns how many bytes the line took, which may be fewer than offered; the rest is not tried
// again.
size_t write_text(MemoryLine& line, const std::string& text) {
    return line.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(MemoryLine, UnpacedLineMovesEverythingAtOnce) {
    MemoryLine line;
    line.send("typed");
    EXPECT_EQ(line.available(), 5u);
    EXPECT_EQ(read_now(line), "typed");
    EXPECT_EQ(write_text(line, "shown"), 5u);
    EXPECT_EQ(line.received(), "shown");
    line.clear_received();
    EXPECT_EQ(line.received(), "");
    EXPECT_FALSE(line.next_event(0).has_value());
}

TEST(MemoryLine, TypedBytesArriveOneByteTimeApart) {
    VirtualClock clock{pest_test::default_start};
    MemoryLine line(&clock);
    line.set_byte_rate(100);  // 10 ms a byte
    clock.advance_to(50 * nanos_per_ms);
    line.send("abc");
    EXPECT_EQ(read_now(line), "a");  // the first at once on an idle line
    EXPECT_EQ(line.next_event(clock.now()), 60 * nanos_per_ms);
    // The bytes are due at 50, 60 and 70 ms, so at 69 ms only b may be there.
    clock.advance_to(69 * nanos_per_ms);
    EXPECT_EQ(read_now(line), "b");
    clock.advance_to(70 * nanos_per_ms);
    EXPECT_EQ(read_now(line), "c");
    EXPECT_EQ(line.pending(), 0u);
    EXPECT_FALSE(line.next_event(clock.now()).has_value());

    // Bytes not read in time pile up; none is lost.
    line.send("defg");
    // Four bytes need at most 40 ms at this rate, so all are waiting long before 500 ms.
    clock.advance_to(500 * nanos_per_ms);
    EXPECT_EQ(line.available(), 4u);
    EXPECT_EQ(read_now(line), "defg");
}

TEST(MemoryLine, OutputIsTakenAtTheByteRate) {
    VirtualClock clock{pest_test::default_start};
    MemoryLine line(&clock);
    line.set_byte_rate(1000);
    EXPECT_EQ(write_text(line, "0123456789"), 1u);
    EXPECT_EQ(write_text(line, "123456789"), 0u);
    EXPECT_EQ(line.next_event(clock.now()), nanos_per_ms);
    clock.advance_to(5 * nanos_per_ms);  // an idle line saves up no bytes
    // Five byte times have passed, yet one byte is taken, not five.
    EXPECT_EQ(write_text(line, "123456789"), 1u);
    EXPECT_EQ(line.received(), "01");
}

TEST(MemoryLine, FlowControlAndCarrierStopTheBytes) {
    struct Case {
        const char* name;
        void (*hold)(MemoryLine&);
        void (*release)(MemoryLine&);
        bool input_stops;
    } cases[] = {
        {"cts",
         [](MemoryLine& l) { l.set_cts(false); },
         [](MemoryLine& l) { l.set_cts(true); },
         false},
        {"xoff",
         [](MemoryLine& l) { l.set_xoff_hold(true); },
         [](MemoryLine& l) { l.set_xoff_hold(false); },
         false},
        {"carrier",
         [](MemoryLine& l) { l.set_carrier(false); },
         [](MemoryLine& l) { l.set_carrier(true); },
         true},
    };
    // Lost CTS and XOFF hold back output alone; lost carrier stops input too. Input sent meanwhile
    // is kept and read after the release, while refused output is dropped, so "out" is received
    // once although it is written twice.
    for (const Case& c : cases) {
        MemoryLine line;
        c.hold(line);
        line.send("in");
        EXPECT_EQ(write_text(line, "out"), 0u) << c.name;
        EXPECT_EQ(line.available(), c.input_stops ? 0u : 2u) << c.name;
        c.release(line);
        EXPECT_EQ(write_text(line, "out"), 3u) << c.name;
        EXPECT_EQ(read_now(line), "in") << c.name;
        EXPECT_EQ(line.received(), "out") << c.name;
    }
}

TEST(MemoryLine, ModemLinesReadAsSetAndDoorsOutputsAreKept) {
    MemoryLine line;
    ModemStatus s = line.modem_status();
    EXPECT_TRUE(s.cts && s.dsr && s.dcd);
    EXPECT_FALSE(s.ri);
    line.set_dsr(false);
    line.set_ring(true);
    // The status is a snapshot, so it must be fetched again to see the changes.
    s = line.modem_status();
    EXPECT_FALSE(s.dsr);
    EXPECT_TRUE(s.ri);
    EXPECT_FALSE(line.dtr());
    line.set_dtr(true);
    line.set_rts(true);
    EXPECT_TRUE(line.dtr());
    EXPECT_TRUE(line.rts());
}

}  // namespace
}  // namespace pest_test
