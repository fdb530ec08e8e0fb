// The UART's registers as a driver sees them, with a scripted caller on the line.
#include "pc/uart.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/memory_line.h"
#include "tests/support/start_date.h"

namespace pc {
namespace {

using pest_test::MemoryLine;

namespace reg = uart_register;

struct UartFixture : ::testing::Test {
    VirtualClock clock{pest_test::default_start};
    MemoryLine line{&clock};

    // As the machine does at a wait: the line's host I/O, then the UART.
    void service(Uart& uart) {
        if (auto* waitable = dynamic_cast<Waitable*>(uart.line())) waitable->service();
        uart.update(clock.now());
    }
    // The next event the machine would wait for: the line's or the UART's.
    std::optional<Nanos> next_event(Uart& uart) {
        std::optional<Nanos> next = uart.next_event(clock.now());
        if (auto* waitable = dynamic_cast<Waitable*>(uart.line()))
            if (auto event = waitable->next_event(clock.now()); event && (!next || *event < *next))
                next = event;
        return next;
    }
    std::string read_all(Uart& uart) {
        std::string bytes;
        while (uart.read(reg::line_status) & line_status::data_ready)
            bytes += char(uart.read(reg::data));
        return bytes;
    }
};

TEST_F(UartFixture, FifoControlC1hShowsInIirOnlyOnA16550A) {
    struct Case {
        UartKind kind;
        uint8_t iir_after_c1;
        uint8_t iir_after_off;
    } cases[] = {
        {UartKind::ns16550a, 0xC1, 0x01},
        {UartKind::ns8250, 0x01, 0x01},
    };
    for (const Case& c : cases) {
        Uart uart(c.kind, &line);
        EXPECT_EQ(uart.read(reg::interrupt_id), 0x01);
        uart.write(reg::interrupt_id, 0xC1);
        EXPECT_EQ(uart.read(reg::interrupt_id), c.iir_after_c1);
        uart.write(reg::interrupt_id, 0x01);
        uart.write(reg::interrupt_id, 0x00);
        EXPECT_EQ(uart.read(reg::interrupt_id), c.iir_after_off);
    }
}

TEST_F(UartFixture, DivisorLatchScratchAndControlRegistersReadBack) {
    Uart uart(UartKind::ns16550a, &line);
    EXPECT_EQ(uart.read(reg::line_control), 0x03);  // 8N1 as the BBS left it
    uart.write(reg::interrupt_enable, 0x0D);
    uart.write(reg::line_control, 0x83);
    EXPECT_EQ(uart.read(reg::data), 0x01);  // divisor 1: 115 200 bps
    EXPECT_EQ(uart.read(reg::interrupt_enable), 0x00);
    uart.write(reg::data, 0x0C);
    uart.write(reg::interrupt_enable, 0x00);
    EXPECT_EQ(uart.read(reg::data), 0x0C);
    uart.write(reg::line_control, 0x03);
    EXPECT_EQ(uart.read(reg::interrupt_enable), 0x0D);
    EXPECT_EQ(line.received(), "");  // the divisor write sent nothing

    uart.write(reg::scratch, 0x5A);
    EXPECT_EQ(uart.read(reg::scratch), 0x5A);
    uart.write(reg::modem_control, 0xFF);
    EXPECT_EQ(uart.read(reg::modem_control), 0x1F);
    uart.write(reg::interrupt_enable, 0xFF);
    EXPECT_EQ(uart.read(reg::interrupt_enable), 0x0F);
}

TEST_F(UartFixture, CallersBytesArriveInOrderOnBothKinds) {
    for (UartKind kind : {UartKind::ns16550a, UartKind::ns8250}) {
        MemoryLine caller(&clock);
        Uart uart(kind, &caller);
        uart.write(reg::interrupt_id, 0xC1);
        caller.send("Hello, door! 0123456789");
        service(uart);
        EXPECT_EQ(read_all(uart), "Hello, door! 0123456789");
        EXPECT_EQ(uart.read(reg::line_status) & line_status::data_ready, 0);
    }
}

TEST_F(UartFixture, ReceiverTakesOnlyWhatItsFifoHolds) {
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::interrupt_id, 0x01);
    line.send(std::string(20, 'x'));
    service(uart);
    EXPECT_EQ(line.pending(), 4u);  // 16 in the FIFO, the rest wait on the line

    Uart plain(UartKind::ns8250, &line);
    service(plain);
    EXPECT_EQ(line.pending(), 3u);  // one byte in the receiver buffer
}

TEST_F(UartFixture, ReceivedDataInterruptFollowsTheTriggerLevelAndTimesOut) {
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::interrupt_enable, interrupt_enable::received_data);
    uart.write(reg::modem_control, 0x0B);
    uart.write(reg::interrupt_id, 0xC1);  // trigger at 14 bytes

    line.send("abc");
    service(uart);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC1);
    EXPECT_FALSE(uart.irq_asserted());

    // Four character times at divisor 1 with no new byte: the time-out.
    const auto due = uart.next_event(clock.now());
    ASSERT_TRUE(due.has_value());
    EXPECT_EQ(*due - clock.now(), 347'222);
    clock.advance_to(*due);
    service(uart);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xCC);
    EXPECT_TRUE(uart.irq_asserted());
    EXPECT_EQ(uart.read(reg::data), 'a');
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC1);  // reading clears the time-out

    line.send(std::string(12, 'd'));  // 2 + 12 = 14 bytes
    service(uart);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC4);
    EXPECT_EQ(read_all(uart), "bc" + std::string(12, 'd'));
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC1);
}

// The scripted caller on a line that says more of itself than MemoryLine:
// that it can tell when nothing more is on its way (everything typed has
// been read), or that it sends only when serviced, as the host's lines do.
struct LineTraits {
    bool tells_input_drained = false;
    bool sends_when_serviced = false;
};

class TellingLine final : public WaitableLine {
  public:
    TellingLine(MemoryLine& inner, LineTraits traits) : inner_(inner), traits_(traits) {}
    size_t read(uint8_t* buffer, size_t max) override { return inner_.read(buffer, max); }
    size_t available() override { return inner_.available(); }
    size_t write(const uint8_t* data, size_t count) override { return inner_.write(data, count); }
    ModemStatus modem_status() override { return inner_.modem_status(); }
    void set_dtr(bool on) override { inner_.set_dtr(on); }
    void set_rts(bool on) override { inner_.set_rts(on); }
    std::optional<Nanos> next_event(Nanos now) override { return inner_.next_event(now); }
    bool input_drained() const override {
        return traits_.tells_input_drained && inner_.pending() == 0;
    }
    bool sends_when_serviced() const override { return traits_.sends_when_serviced; }

  private:
    MemoryLine& inner_;
    LineTraits traits_;
};

// A lone byte below the trigger level raises the time-out cause: after four
// character times on a line that cannot tell, at once on one that knows
// nothing more is coming. Fourteen bytes still raise received data.
TEST_F(UartFixture, LoneByteTimesOutSoonerOnlyWhereNothingMoreIsOnItsWay) {
    struct Case {
        bool line_tells;
        Nanos time_out_after;
    } cases[] = {{false, 347'222}, {true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_tells);
        MemoryLine caller{&clock};
        TellingLine telling{caller, {.tells_input_drained = true}};
        Uart uart(UartKind::ns16550a, c.line_tells ? static_cast<Line*>(&telling) : &caller);
        uart.write(reg::interrupt_enable, interrupt_enable::received_data);
        uart.write(reg::modem_control, 0x0B);
        uart.write(reg::interrupt_id, 0xC1);  // trigger at 14 bytes

        const Nanos typed_at = clock.now();
        caller.send("k");
        service(uart);
        if (c.time_out_after > 0) {
            EXPECT_EQ(uart.read(reg::interrupt_id), 0xC1);
            const auto due = next_event(uart);
            ASSERT_TRUE(due.has_value());
            clock.advance_to(*due);
            service(uart);
        }
        EXPECT_EQ(clock.now() - typed_at, c.time_out_after);
        EXPECT_TRUE(uart.irq_asserted());
        EXPECT_EQ(uart.read(reg::interrupt_id), 0xCC);
        EXPECT_EQ(uart.read(reg::data), 'k');
        EXPECT_EQ(uart.read(reg::interrupt_id), 0xC1);

        caller.send(std::string(14, 'b'));
        service(uart);
        EXPECT_EQ(uart.read(reg::interrupt_id), 0xC4);
        EXPECT_EQ(read_all(uart), std::string(14, 'b'));
    }
}

TEST_F(UartFixture, TransmitterEmptyInterruptIsRaisedByEnablingAndAcknowledgedByIir) {
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::modem_control, 0x0B);
    EXPECT_FALSE(uart.irq_asserted());
    uart.write(reg::interrupt_enable, interrupt_enable::transmitter_empty);
    EXPECT_TRUE(uart.irq_asserted());
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x02);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x01);  // reading IIR acknowledged it
    EXPECT_FALSE(uart.irq_asserted());

    // Writing IER again with the bit already on raises nothing; off and on does.
    uart.write(reg::interrupt_enable, interrupt_enable::transmitter_empty);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x01);
    uart.write(reg::interrupt_enable, 0);
    uart.write(reg::interrupt_enable, interrupt_enable::transmitter_empty);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x02);

    // A byte the line takes at once leaves THR empty again: a new interrupt.
    uart.write(reg::data, 'A');
    EXPECT_EQ(line.received(), "A");
    EXPECT_EQ(uart.read(reg::line_status) & 0x60, 0x60);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x02);
}

TEST_F(UartFixture, ClearToSendLowHoldsBytesInTheTransmitterUntilRaised) {
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::interrupt_id, 0x01);
    uart.write(reg::modem_control, 0x0B);
    uart.write(reg::interrupt_enable, interrupt_enable::transmitter_empty);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC2);
    line.set_cts(false);
    for (char c : std::string("held")) uart.write(reg::data, uint8_t(c));
    EXPECT_EQ(line.received(), "");
    EXPECT_EQ(uart.read(reg::line_status) & 0x60, 0x00);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC1);
    EXPECT_FALSE(uart.irq_asserted());

    line.set_cts(true);
    service(uart);
    EXPECT_EQ(line.received(), "held");
    EXPECT_EQ(uart.read(reg::interrupt_id), 0xC2);
}

TEST_F(UartFixture, PacedLineTakesOneByteAtATime) {
    line.set_byte_rate(10);  // 100 ms a byte
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::interrupt_id, 0x01);
    for (char c : std::string("slow")) uart.write(reg::data, uint8_t(c));
    EXPECT_EQ(line.received(), "s");
    for (int i = 0; i < 3; ++i) {
        const auto next = next_event(uart);
        ASSERT_TRUE(next.has_value());
        clock.advance_to(*next);
        service(uart);
    }
    EXPECT_EQ(line.received(), "slow");
    EXPECT_EQ(clock.now(), 300 * nanos_per_ms);
}

TEST_F(UartFixture, InterruptCausesComeInPriorityOrder) {
    Uart uart(UartKind::ns8250, &line);
    // Loop-back makes an overrun: two bytes into a one-byte receiver.
    uart.write(reg::modem_control, modem_control::loop_back);
    uart.read(reg::modem_status);  // the lines' change on entering loop-back
    uart.write(reg::data, 'a');
    uart.write(reg::data, 'b');
    uart.write(reg::modem_control, modem_control::loop_back | modem_control::dtr);  // DSR changes
    uart.write(reg::interrupt_enable, 0x0F);

    EXPECT_EQ(uart.read(reg::interrupt_id), 0x06);        // line status
    EXPECT_EQ(uart.read(reg::line_status) & 0x03, 0x03);  // data ready and overrun
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x04);        // received data
    EXPECT_EQ(uart.read(reg::data), 'a');
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x02);  // transmitter empty, acknowledged here
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x00);  // modem status
    EXPECT_EQ(uart.read(reg::modem_status), 0x20 | modem_status::delta_dsr);
    EXPECT_EQ(uart.read(reg::interrupt_id), 0x01);
}

TEST_F(UartFixture, ModemStatusShowsLinesAndChangesSinceTheLastRead) {
    Uart uart(UartKind::ns16550a, &line);
    EXPECT_EQ(uart.read(reg::modem_status), 0xB0);  // CTS, DSR and carrier, no changes
    struct Step {
        void (*change)(MemoryLine&);
        uint8_t msr;
    } steps[] = {
        {[](MemoryLine& l) { l.set_carrier(false); }, 0x38},
        {[](MemoryLine&) {}, 0x30},
        {[](MemoryLine& l) { l.set_ring(true); }, 0x70},   // RI on: no change bit yet
        {[](MemoryLine& l) { l.set_ring(false); }, 0x34},  // its trailing edge
        {[](MemoryLine& l) {
             l.set_cts(false);
             l.set_dsr(false);
         },
         0x03},
        {[](MemoryLine& l) {
             l.set_cts(true);
             l.set_dsr(true);
             l.set_carrier(true);
         },
         0xBB},
    };
    for (const Step& step : steps) {
        step.change(line);
        service(uart);
        EXPECT_EQ(uart.read(reg::modem_status), step.msr);
    }
}

TEST_F(UartFixture, ModemStatusInterruptNeedsItsEnableBit) {
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::modem_control, 0x0B);
    line.set_carrier(false);
    service(uart);
    EXPECT_FALSE(uart.irq_asserted());
    uart.write(reg::interrupt_enable, interrupt_enable::modem_status);
    EXPECT_TRUE(uart.irq_asserted());
    EXPECT_EQ(uart.read(reg::modem_status), 0x38);
    EXPECT_FALSE(uart.irq_asserted());
}

TEST_F(UartFixture, IrqReachesThePcOnlyWhileOut2IsSet) {
    struct Case {
        uint8_t mcr;
        bool asserted;
    } cases[] = {{0x0B, true}, {0x03, false}, {0x08, true}, {0x18, false}};
    for (const Case& c : cases) {
        MemoryLine caller(&clock);
        Uart uart(UartKind::ns16550a, &caller);
        uart.write(reg::modem_control, c.mcr);
        uart.write(reg::interrupt_enable, interrupt_enable::received_data);
        caller.send("x");
        service(uart);
        EXPECT_EQ(uart.irq_asserted(), c.asserted) << int(c.mcr);
    }
}

TEST_F(UartFixture, DtrAndRtsReachTheLineExceptInLoopBack) {
    line.set_dtr(true);  // as the BBS left the modem
    Uart uart(UartKind::ns16550a, &line);
    service(uart);
    EXPECT_TRUE(line.dtr());  // untouched until the program writes MCR
    uart.write(reg::modem_control, 0x00);
    EXPECT_FALSE(line.dtr());
    uart.write(reg::modem_control, 0x0B);
    EXPECT_TRUE(line.dtr());
    EXPECT_TRUE(line.rts());
    uart.write(reg::modem_control, 0x0B & 0xF4);
    EXPECT_FALSE(line.dtr());
    EXPECT_FALSE(line.rts());
    uart.write(reg::modem_control, 0x09);
    EXPECT_TRUE(line.dtr());
    EXPECT_FALSE(line.rts());
    uart.write(reg::modem_control, 0x1B);
    EXPECT_FALSE(line.dtr());
}

TEST_F(UartFixture, LoopBackFeedsTheUartItself) {
    Uart uart(UartKind::ns16550a, &line);
    uart.write(reg::interrupt_id, 0x01);
    uart.write(reg::modem_control,
               modem_control::loop_back | modem_control::rts | modem_control::out2);
    line.send("caller");
    EXPECT_EQ(uart.read(reg::modem_status) & 0xF0, 0x90);  // RTS to CTS, OUT2 to carrier detect
    uart.write(reg::data, 'L');
    service(uart);
    EXPECT_EQ(line.received(), "");
    EXPECT_EQ(read_all(uart), "L");
    EXPECT_EQ(line.pending(), 6u);

    uart.write(reg::modem_control, 0x0B);
    service(uart);
    EXPECT_EQ(read_all(uart), "caller");
}

// A program's steps on a UART wired to a line that sends only when
// serviced, each with what must hold after it: the value read, the IRQ
// output, everything the line has been given.
struct HeldStep {
    enum class Kind {
        send,  // each byte of `bytes` written to THR
        write,
        read,
        catch_up,  // time passes for the transmitter
        hold,      // the far end takes nothing while `value` is 1
    } kind;
    uint8_t offset;
    uint8_t value;  // written, or what the read gives
    const char* bytes;
    bool irq;
    const char* line_has;
};

HeldStep send(const char* bytes, bool irq, const char* line_has) {
    return {HeldStep::Kind::send, 0, 0, bytes, irq, line_has};
}
HeldStep write(uint8_t offset, uint8_t value, bool irq, const char* line_has) {
    return {HeldStep::Kind::write, offset, value, "", irq, line_has};
}
HeldStep read(uint8_t offset, uint8_t value, bool irq, const char* line_has) {
    return {HeldStep::Kind::read, offset, value, "", irq, line_has};
}
HeldStep catch_up(bool irq, const char* line_has) {
    return {HeldStep::Kind::catch_up, 0, 0, "", irq, line_has};
}
HeldStep hold(bool held, bool irq, const char* line_has) {
    return {HeldStep::Kind::hold, 0, uint8_t(held), "", irq, line_has};
}

struct HeldCase {
    const char* name;
    UartKind kind;
    std::vector<HeldStep> steps;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

struct UartOnAServicedLine : UartFixture, ::testing::WithParamInterface<HeldCase> {};

// Each case starts with the FIFOs on (where there are any), DTR, RTS and
// OUT2, and the transmitter-empty interrupt enabled and acknowledged.
TEST_P(UartOnAServicedLine, HoldsBytesUntilTimePassesForTheTransmitter) {
    TellingLine serviced{line, {.sends_when_serviced = true}};
    Uart uart(GetParam().kind, &serviced);
    uart.write(reg::interrupt_id, fifo_control::enable);
    uart.write(reg::modem_control, 0x0B);
    uart.write(reg::interrupt_enable, interrupt_enable::transmitter_empty);
    uart.read(reg::interrupt_id);
    const std::vector<HeldStep>& steps = GetParam().steps;
    for (size_t i = 0; i < steps.size(); ++i) {
        const HeldStep& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        switch (step.kind) {
        case HeldStep::Kind::send:
            for (const char* c = step.bytes; *c != 0; ++c) uart.write(reg::data, uint8_t(*c));
            break;
        case HeldStep::Kind::write: uart.write(step.offset, step.value); break;
        case HeldStep::Kind::read: EXPECT_EQ(uart.read(step.offset), step.value); break;
        case HeldStep::Kind::catch_up: uart.catch_up_transmitter(); break;
        case HeldStep::Kind::hold: line.set_xoff_hold(step.value != 0); break;
        }
        EXPECT_EQ(uart.irq_asserted(), step.irq);
        EXPECT_EQ(line.received(), step.line_has);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UartOnAServicedLine,
    ::testing::Values(
        HeldCase{"a_lone_bytes_interrupt_waits_for_the_catch_up",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  read(reg::interrupt_id, 0xC1, false, "a"),
                  read(reg::line_status, 0x60, true, "a"),
                  read(reg::interrupt_id, 0xC2, false, "a"),
                  catch_up(false, "a")}},
        HeldCase{"bytes_written_meanwhile_take_the_lone_bytes_interrupt_with_them",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("b", false, "a"),
                  catch_up(true, "ab"),
                  read(reg::interrupt_id, 0xC2, false, "ab"),
                  catch_up(false, "ab")}},
        HeldCase{"arming_while_a_lone_bytes_interrupt_waits_raises_it",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  write(reg::interrupt_enable, 0, false, "a"),
                  write(reg::interrupt_enable, interrupt_enable::transmitter_empty, true, "a"),
                  read(reg::interrupt_id, 0xC2, false, "a")}},
        HeldCase{"bytes_after_the_first_wait_for_the_catch_up",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("bc", false, "a"),
                  read(reg::interrupt_id, 0xC1, false, "a"),
                  catch_up(true, "abc"),
                  read(reg::interrupt_id, 0xC2, false, "abc"),
                  send("d", false, "abcd"),
                  catch_up(true, "abcd")}},
        HeldCase{"reading_lsr_sends_what_is_held",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("b", false, "a"),
                  read(reg::line_status, 0x60, true, "ab"),
                  read(reg::interrupt_id, 0xC2, false, "ab")}},
        HeldCase{"arming_again_while_bytes_are_held_raises_nothing",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("b", false, "a"),
                  write(reg::interrupt_enable, 0, false, "a"),
                  write(reg::interrupt_enable, interrupt_enable::transmitter_empty, false, "a"),
                  read(reg::interrupt_id, 0xC1, false, "a"),
                  catch_up(true, "ab"),
                  read(reg::interrupt_id, 0xC2, false, "ab")}},
        HeldCase{"a_full_fifo_loses_the_seventeenth_byte",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("bcdefghijklmnopqr", false, "a"),
                  catch_up(true, "abcdefghijklmnopq")}},
        HeldCase{"a_lone_byte_the_line_refuses_waits_in_the_fifo_without_an_interrupt",
                 UartKind::ns16550a,
                 {hold(true, false, ""),
                  send("a", false, ""),
                  catch_up(false, ""),
                  read(reg::interrupt_id, 0xC1, false, ""),
                  send("bcdefghijklmnopq", false, ""),
                  hold(false, false, ""),
                  catch_up(true, "abcdefghijklmnop")}},
        HeldCase{"an_8250_holds_one_byte",
                 UartKind::ns8250,
                 {send("a", true, "a"),
                  read(reg::interrupt_id, 0x02, false, "a"),
                  send("bc", false, "a"),
                  catch_up(true, "ab"),
                  read(reg::interrupt_id, 0x02, false, "ab")}},
        HeldCase{"a_transmitter_fifo_reset_sends_what_is_held",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("bc", false, "a"),
                  write(reg::interrupt_id, fifo_control::enable | fifo_control::reset_transmitter,
                        true, "abc"),
                  read(reg::interrupt_id, 0xC2, false, "abc")}},
        HeldCase{"turning_the_fifos_off_sends_what_is_held",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("bc", false, "a"),
                  write(reg::interrupt_id, 0x00, true, "abc"),
                  read(reg::interrupt_id, 0x02, false, "abc")}},
        HeldCase{"dropping_dtr_sends_what_is_held",
                 UartKind::ns16550a,
                 {send("a", false, "a"),
                  send("bc", false, "a"),
                  write(reg::modem_control, modem_control::rts | modem_control::out2, true, "abc"),
                  read(reg::interrupt_id, 0xC2, false, "abc")}},
        HeldCase{"in_loop_back_nothing_is_held",
                 UartKind::ns16550a,
                 {write(reg::modem_control, 0x1B, false, ""),
                  send("xy", false, ""),
                  read(reg::data, 'x', false, ""),
                  read(reg::data, 'y', false, ""),
                  read(reg::line_status, 0x60, false, "")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Uart, PortWithNothingAttachedHasNoCarrierAndSwallowsOutput) {
    Uart uart(UartKind::ns16550a, nullptr);
    uart.write(reg::modem_control, 0x0B);
    uart.write(reg::data, 'x');
    uart.update(0);
    EXPECT_EQ(uart.read(reg::modem_status), 0x00);
    EXPECT_EQ(uart.read(reg::line_status), 0x60);
    EXPECT_FALSE(uart.next_event(0).has_value());
}

}  // namespace
}  // namespace pc
