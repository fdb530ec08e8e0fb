// The machine's serial wiring: UART ports and IRQs through OUT2 and the PIC, and int 14h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"
#include "tests/support/memory_line.h"

namespace {

constexpr uint16_t com1 = 0x3F8;

unsigned isr_calls = 0;
std::string isr_causes;
std::string isr_received;

void com1_isr(dos::Regs&) {
    ++isr_calls;
    for (;;) {
        uint8_t iir = dos::inportb(com1 + 2);
        if (iir & 0x01) break;
        isr_causes += char('0' + (iir & 0x06));
        if ((iir & 0x06) == 0x04) isr_received += char(dos::inportb(com1));
        if ((iir & 0x06) == 0x02) dos::outportb(com1 + 1, 0x01);  // no more THR-empty
    }
    dos::outportb(0x20, 0x20);
}

struct IrqCase {
    const char* name;
    uint8_t mcr;
    uint8_t ier;
    const char* caller_sends;
    const char* causes;
    const char* received;
};

class SerialIrq : public ::testing::TestWithParam<IrqCase> {};

TEST_P(SerialIrq, ReachesTheIsrOnlyThroughOut2AndThePic) {
    const IrqCase& c = GetParam();
    pc_test::VirtualPc pc;
    pest_test::MemoryLine caller(&pc.clock);
    pc.machine.attach_com(1, &caller);
    isr_calls = 0;
    isr_causes.clear();
    isr_received.clear();
    pc.machine.run_program([&] {
        dos::setvect(0x0C, &com1_isr);
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) & ~0x10));
        dos::outportb(com1 + 4, c.mcr);
        dos::outportb(com1 + 1, c.ier);
        caller.send(c.caller_sends);
        dos::delay(10);
        return 0;
    });
    EXPECT_EQ(isr_causes, c.causes);
    EXPECT_EQ(isr_received, c.received);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialIrq,
    ::testing::Values(IrqCase{"thr_empty_with_out2", 0x0B, 0x03, "", "2", ""},
                      IrqCase{"received_data_with_out2", 0x0B, 0x01, "A", "4", "A"},
                      IrqCase{"thr_empty_without_out2", 0x03, 0x03, "", "", ""},
                      IrqCase{"received_data_without_out2", 0x03, 0x01, "A", "", ""},
                      IrqCase{"nothing_enabled", 0x0B, 0x00, "A", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialIrq, MaskedInThePicTheRequestWaitsForTheUnmask) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine caller(&pc.clock);
    pc.machine.attach_com(1, &caller);
    isr_calls = 0;
    isr_received.clear();
    unsigned while_masked = 99;
    pc.machine.run_program([&] {
        dos::setvect(0x0C, &com1_isr);
        dos::outportb(com1 + 4, 0x0B);
        dos::outportb(com1 + 1, 0x01);
        caller.send("B");
        dos::delay(10);
        while_masked = isr_calls;
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) & ~0x10));
        return 0;
    });
    EXPECT_EQ(while_masked, 0u);
    EXPECT_EQ(isr_received, "B");
}

// COM1 and COM3 share IRQ 4: the line stays up while either UART holds it,
// and the PIC latches a request only when it rises from low.
unsigned shared_irq_calls = 0;
void count_and_end_isr(dos::Regs&) {
    ++shared_irq_calls;
    dos::outportb(0x20, 0x20);
}

TEST(SerialIrq, ASharedLineRisesOnlyWhenNoUartHeldItUp) {
    constexpr uint16_t com3 = 0x3E8;
    constexpr uint8_t out2 = 0x08, thr_empty = 0x02;
    pc_test::VirtualPc pc;
    pest_test::MemoryLine com1_line, com3_line;
    pc.machine.attach_com(1, &com1_line);
    pc.machine.attach_com(3, &com3_line);
    shared_irq_calls = 0;
    std::string calls_after_each_step;
    auto step = [&](uint16_t base, uint8_t ier) {
        dos::outportb(base + 1, ier);
        calls_after_each_step += char('0' + shared_irq_calls);
    };
    pc.machine.run_program([&] {
        dos::setvect(0x0C, &count_and_end_isr);
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) & ~0x10));
        dos::outportb(com1 + 4, out2);
        dos::outportb(com3 + 4, out2);
        step(com3, thr_empty);  // rises: a request
        step(com1, thr_empty);  // already up
        step(com1, 0);          // COM3 still holds it
        step(com1, thr_empty);  // so this is no edge
        step(com3, 0);
        step(com1, 0);          // now low
        step(com1, thr_empty);  // rises again
        return 0;
    });
    EXPECT_EQ(calls_after_each_step, "1111112");
}

TEST(SerialPorts, ComPortsAnswerAtTheirBasesAndEmptySlotsReadFF) {
    pc_test::VirtualPc pc;
    pc.machine.attach_com(2, nullptr);
    pc.machine.add_uart(0x2A0, 5, nullptr, pc::UartKind::ns8250);
    uint8_t com2_scratch = 0, extra_scratch = 0, com1_scratch = 0;
    pc.machine.run_program([&] {
        dos::outportb(0x2FF, 0x5A);
        com2_scratch = dos::inportb(0x2FF);
        dos::outportb(0x2A7, 0xA5);
        extra_scratch = dos::inportb(0x2A7);
        dos::outportb(0x3FF, 0x5A);
        com1_scratch = dos::inportb(0x3FF);
        return 0;
    });
    EXPECT_EQ(com2_scratch, 0x5A);
    EXPECT_EQ(extra_scratch, 0xA5);
    EXPECT_EQ(com1_scratch, 0xFF) << "no UART at COM1";
}

// A program that talks to several UARTs in turn reaches each one's own
// registers, also after the wiring changed under it and the slots moved.
TEST(SerialPorts, UartsTalkedToInTurnEachAnswerForThemselves) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine com1_line, com2_line, extra_line;
    pc.machine.attach_com(4, nullptr);
    pc.machine.attach_com(1, &com1_line);
    pc.machine.attach_com(2, &com2_line);
    std::string scratches;
    auto read_scratches = [&] {
        for (uint16_t port : {0x3FF, 0x2FF, 0x2F3}) scratches += char(dos::inportb(port));
        scratches += '|';
    };
    pc.machine.run_program([&] {
        for (int round = 0; round < 3; ++round) {
            dos::outportb(0x3FF, uint8_t('a' + round));
            dos::outportb(0x2FF, uint8_t('A' + round));
            dos::outportb(0x3F8, uint8_t('1' + round));
            dos::outportb(0x2F8, uint8_t('x' + round));
        }
        read_scratches();
        // A UART over the empty COM4 takes its place: the slots after it move.
        pc.machine.add_uart(0x2EC, 5, &extra_line);
        dos::outportb(0x2F8, 'w');
        dos::outportb(0x2F3, 'e');
        dos::outportb(0x2EC, 'E');
        dos::outportb(0x3F8, '!');
        read_scratches();
        return 0;
    });
    EXPECT_EQ(scratches, "cC\xFF|cCe|");
    EXPECT_EQ(com1_line.received(), "123!");
    EXPECT_EQ(com2_line.received(), "xyzw");
    EXPECT_EQ(extra_line.received(), "E");
}

// The reads a driver's handler makes for every interrupt, IIR and MSR,
// answer for the UART read, whichever was reached before it, and still
// while its divisor latch is selected; each read acknowledges only its own.
TEST(SerialPorts, InterruptAndModemStatusReadsAnswerForTheirOwnUart) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine com1_line, com2_line;
    com2_line.set_carrier(false);
    pc.machine.attach_com(1, &com1_line);
    pc.machine.attach_com(2, &com2_line);
    std::vector<std::vector<int>> reads;
    auto read = [&](std::initializer_list<uint16_t> ports) {
        reads.emplace_back();
        for (uint16_t port : ports) reads.back().push_back(dos::inportb(port));
    };
    pc.machine.run_program([&] {
        dos::outportb(0x3FA, 0x01);  // COM1's FIFOs on
        dos::outportb(0x3F9, 0x02);  // transmitter-empty interrupts pending on both
        dos::outportb(0x2F9, 0x02);
        dos::outportb(0x3FB, 0x83);  // COM1's divisor latch selected
        read({0x3FA, 0x2FA, 0x3FA, 0x2FA});
        read({0x3FE, 0x2FE});
        read({0x3F8, 0x3F9});
        com1_line.set_carrier(false);
        read({0x3FE, 0x2FE, 0x3FE});
        dos::outportb(0x3FB, 0x03);
        read({0x3F9, 0x3FA});
        return 0;
    });
    const std::vector<std::vector<int>> expected = {
        {0xC2, 0x02, 0xC1, 0x01},  // IIR: transmitter empty, then acknowledged
        {0xB0, 0x30},              // MSR: COM1 with carrier, COM2 without
        {0x01, 0x00},              // COM1's divisor latch
        {0x38, 0x30, 0x30},        // MSR: COM1's carrier dropped, shown once
        {0x02, 0xC1},              // COM1's IER and IIR with the latch deselected
    };
    EXPECT_EQ(reads, expected);
}

std::vector<int> modem_status_seen;

// Serves the one cause it finds and leaves without reading IIR again.
void modem_status_isr(dos::Regs&) {
    if (dos::inportb(com1 + 2) == 0x00) modem_status_seen.push_back(dos::inportb(com1 + 6));
    dos::outportb(0x20, 0x20);
}

// Reading MSR ends its interrupt: the UART's IRQ output falls then, so the
// next change of the lines raises it again, as a new request.
TEST(SerialIrq, EachModemLineChangeIsAnInterruptOfItsOwn) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine caller(&pc.clock);
    pc.machine.attach_com(1, &caller);
    modem_status_seen.clear();
    pc.machine.run_program([&] {
        dos::setvect(0x0C, &modem_status_isr);
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) & ~0x10));
        dos::outportb(com1 + 4, 0x0B);
        dos::outportb(com1 + 1, 0x08);
        caller.set_carrier(false);
        dos::delay(10);
        caller.set_carrier(true);
        dos::delay(10);
        return 0;
    });
    EXPECT_EQ(modem_status_seen, (std::vector<int>{0x38, 0xB8}));
}

// COM1 and COM3 share IRQ4 (as above); a UART wired in again starts out
// asking for nothing.
TEST(SerialIrq, UartsOnOneIrqHoldItsLineUpTogether) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine com1_line, com3_line, new_com3_line;
    pc.machine.attach_com(1, &com1_line);
    pc.machine.attach_com(3, &com3_line);
    shared_irq_calls = 0;
    std::vector<unsigned> calls;
    auto ask = [](uint16_t base) {  // a fresh transmitter-empty interrupt
        dos::outportb(uint16_t(base + 1), 0x00);
        dos::outportb(uint16_t(base + 1), 0x02);
    };
    auto acknowledge = [](uint16_t base) { dos::inportb(uint16_t(base + 2)); };
    pc.machine.run_program([&] {
        dos::setvect(0x0C, &count_and_end_isr);
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) & ~0x10));
        dos::outportb(0x3FC, 0x08);  // OUT2 on both
        dos::outportb(0x3EC, 0x08);
        ask(0x3F8);
        ask(0x3E8);
        calls.push_back(shared_irq_calls);
        acknowledge(0x3F8);
        ask(0x3F8);  // COM3 still holds the line up
        calls.push_back(shared_irq_calls);
        acknowledge(0x3F8);
        pc.machine.attach_com(3, &new_com3_line);
        ask(0x3F8);  // the COM3 that held the line up is gone
        calls.push_back(shared_irq_calls);
        acknowledge(0x3F8);
        ask(0x3F8);  // COM1 alone held it, and let it fall
        calls.push_back(shared_irq_calls);
        return 0;
    });
    EXPECT_EQ(calls, (std::vector<unsigned>{1, 1, 2, 3}));
}

TEST(SerialPorts, AUartOnAnotherPortsIsRefusedWithTheReason) {
    using Wiring =
        std::string (*)(pc::Machine&, pest_test::MemoryLine & line, pest_test::MemoryLine & other);
    struct Case {
        const char* what;
        Wiring wire;  // its answer is that of the last wiring call
        const char* refusal;
        uint16_t line_port;  // where `line` answers afterwards
    };
    const Case cases[] = {
        {"a UART on COM1's upper ports",
         [](pc::Machine& m, pest_test::MemoryLine& line, pest_test::MemoryLine& other) {
             m.attach_com(1, &line);
             return m.add_uart(0x3FC, 5, &other);
         },
         "shares its ports with COM1 (3F8h)",
         0x3F8},
        {"two UARTs at one base",
         [](pc::Machine& m, pest_test::MemoryLine& line, pest_test::MemoryLine& other) {
             m.add_uart(0x2A0, 5, &line);
             return m.add_uart(0x2A0, 7, &other);
         },
         "shares its ports with the UART at 2A0h",
         0x2A0},
        {"a COM port where a UART is",
         [](pc::Machine& m, pest_test::MemoryLine& line, pest_test::MemoryLine& other) {
             m.add_uart(0x2E8, 5, &line);
             return m.attach_com(4, &other);
         },
         "shares its ports with the UART at 2E8h",
         0x2E8},
        {"a UART over an empty COM port",
         [](pc::Machine& m, pest_test::MemoryLine& line, pest_test::MemoryLine&) {
             m.attach_com(4, nullptr);
             return m.add_uart(0x2EC, 5, &line);
         },
         "",
         0x2EC},
        {"a COM port attached again",
         [](pc::Machine& m, pest_test::MemoryLine& line, pest_test::MemoryLine& other) {
             m.attach_com(2, &other);
             return m.attach_com(2, &line);
         },
         "",
         0x2F8},
        {"UARTs side by side",
         [](pc::Machine& m, pest_test::MemoryLine& line, pest_test::MemoryLine& other) {
             m.add_uart(0x400, 5, &other);
             return m.add_uart(0x408, 7, &line);
         },
         "",
         0x408},
    };
    for (const Case& c : cases) {
        pc_test::VirtualPc pc;
        pest_test::MemoryLine line, other;
        EXPECT_EQ(c.wire(pc.machine, line, other), c.refusal) << c.what;
        pc.machine.run_program([&] {
            dos::outportb(c.line_port, 'x');
            return 0;
        });
        EXPECT_EQ(line.received(), "x") << c.what;
        EXPECT_EQ(other.received(), "") << c.what;
    }
}

TEST(SerialBios, FossilAnswers1954OnlyWhenInstalled) {
    for (bool installed : {false, true}) {
        pc_test::VirtualPc pc;
        pest_test::MemoryLine caller(&pc.clock);
        if (installed) pc.machine.install_fossil(0, &caller);
        uint16_t init_1c = 0, init_04 = 0;
        pc.machine.run_program([&] {
            dos::Regs regs{};
            regs.ax = 0x1C00;
            dos::int86(0x14, regs);
            init_1c = regs.ax;
            regs = {};
            regs.ax = 0x0400;
            dos::int86(0x14, regs);
            init_04 = regs.ax;
            return 0;
        });
        EXPECT_EQ(init_1c == 0x1954, installed);
        EXPECT_EQ(init_04 == 0x1954, installed);
    }
}

TEST(SerialBios, FossilCallsThatWaitLetTheMachineRunUntilTheLineTakesTheBytes) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine caller(&pc.clock);
    caller.set_byte_rate(100);
    pc.machine.install_fossil(0, &caller);
    pc.machine.set_virtual_time_limit(10 * pc::nanos_per_second);
    std::string seen_before_flush;
    int code = pc.machine.run_program([&] {
        dos::Regs regs{};
        regs.ax = 0x0400;
        dos::int86(0x14, regs);
        for (char c : std::string("0123456789")) {
            regs = {};
            regs.set_ah(0x01);  // transmit, waiting for room
            regs.set_al(uint8_t(c));
            dos::int86(0x14, regs);
        }
        seen_before_flush = caller.received();
        regs = {};
        regs.set_ah(0x08);  // wait until everything is sent
        dos::int86(0x14, regs);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_LT(seen_before_flush.size(), 10u);
    EXPECT_EQ(caller.received(), "0123456789");
    EXPECT_GE(pc.clock.now(), 90 * pc::nanos_per_ms);
    EXPECT_LT(pc.clock.now(), 200 * pc::nanos_per_ms);
}

}  // namespace
