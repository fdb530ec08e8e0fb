// The demo program on the PC: hooks, video BIOS, DOS output, keys and an interrupt-driven COM1 echo.
#include "tests/demo/demo_program.h"

#include <gtest/gtest.h>

#include "pc/dos.h"
#include "pc/machine_impl.h"
#include "tests/pc/virtual_pc.h"
#include "tests/support/memory_line.h"

namespace {

// Runs the whole demo program on a virtual PC and checks its exit code, screen, DOS output and
// what the caller on COM1 got back. Input is queued before the program starts or pressed by an
// observer as virtual time passes, and each run has a limit of 60 virtual seconds.
TEST(Demo, EchoesTheCallerThroughItsOwnIsrAndEndsOnQ) {
    pc_test::VirtualPc pc;
    pest_test::MemoryLine caller(&pc.clock);
    caller.set_byte_rate(960);  // 9600 bps
    pc.machine.attach_com(1, &caller);
    pc.machine.set_virtual_time_limit(60 * pc::nanos_per_second);
    auto& vectors = pc.machine.impl().vectors;
    // 0Ch is the interrupt of COM1 and 1Ch the timer tick. Both are compared after the run, to
    // show that the program put them back.
    dos::Isr com1_before = vectors[0x0C], tick_before = vectors[0x1C];
    caller.send("hello, PC Q ignored");
    // Time passes before the demo starts: the first byte waits in the UART.
    pc.machine.run_program([] {
        dos::delay(100);
        return 0;
    });

    int code = pc.machine.run_program(&demo::demo_main, {"DEMO.EXE"});

    // Ten bytes are echoed before the Q, and the code is 10; below, where the caller sends
    // nothing, it is 0.
    EXPECT_EQ(code, 10);
    EXPECT_EQ(caller.received(), "hello, PC ");
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 8), "PC demo ");
    EXPECT_EQ(pc.machine.cell(0, 0).attribute, 0x1E);
    EXPECT_EQ(pc.machine.cell(0, 7).attribute, 0x07);
    EXPECT_EQ(pc.machine.row_text(1).substr(0, 29), "Echoing COM1. Esc or Q ends. ");
    EXPECT_EQ(pc.machine.row_text(2).substr(0, 11), "hello, PC  ");
    EXPECT_EQ(pc.machine.console_output(), demo::ready_text);
    EXPECT_EQ(vectors[0x0C], com1_before);
    EXPECT_EQ(vectors[0x1C], tick_before);
    EXPECT_FALSE(caller.dtr()) << "the port is closed at exit";
    EXPECT_LT(pc.clock.now(), pc::nanos_per_second);
}

TEST(Demo, LocalKeysGoThroughDosAndEscEndsWithOrWithoutAUart) {
    for (bool uart : {true, false}) {
        SCOPED_TRACE(uart ? "COM1 with a caller" : "nothing at COM1");
        pc_test::VirtualPc pc;
        pest_test::MemoryLine caller(&pc.clock);
        if (uart) pc.machine.attach_com(1, &caller);
        pc.machine.set_virtual_time_limit(60 * pc::nanos_per_second);
        pc.machine.add_observer([&] {
            // Esc is pressed only after two virtual seconds and with the key buffer empty, so the
            // x queued earlier is read first and presses do not pile up.
            if (pc.clock.now() > 2 * pc::nanos_per_second && pc.machine.impl().keyboard.empty()) {
                // Scan code 01h in the high byte, ASCII 1Bh in the low one.
                pc.machine.press_key(0x011B);
            }
        });
        pc.machine.press_key(0x2D78);  // x
        int code = pc.machine.run_program(&demo::demo_main, {"DEMO.EXE"});
        EXPECT_EQ(code, 0);
        EXPECT_EQ(pc.machine.row_text(2).substr(0, 2), "x ");
        EXPECT_EQ(pc.machine.console_output(), std::string(demo::ready_text) + "x");
        EXPECT_EQ(caller.received(), "");
    }
}

}  // namespace
