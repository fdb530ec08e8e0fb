// The keyboard BIOS: the key queue through int 16h, and Ctrl-Break through int 1Bh.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"

namespace {

dos::Regs keyboard(uint8_t function) {
    dos::Regs regs{};
    regs.set_ah(function);
    dos::int86(0x16, regs);
    return regs;
}

struct KeyCase {
    uint16_t pressed;
    uint8_t check_function, read_function;
    uint16_t reported;
};

TEST(KeyboardBios, ChecksWithoutTakingAndReadsInOrder) {
    const KeyCase cases[] = {
        {0x1E61, 0x01, 0x00, 0x1E61},  // 'a'
        {0x3B00, 0x01, 0x00, 0x3B00},  // F1
        {0x48E0, 0x01, 0x00, 0x4800},  // grey Up: its plain twin on 00h/01h
        {0x48E0, 0x11, 0x10, 0x48E0},  // and itself on 10h/11h
        {0xE00D, 0x01, 0x00, 0x1C0D},  // keypad Enter: Enter on 00h/01h
        {0xE02F, 0x01, 0x00, 0x352F},  // keypad /: the main keyboard's /
        {0xE00D, 0x11, 0x10, 0xE00D},  // and themselves on 10h/11h
        {0x8500, 0x11, 0x10, 0x8500},  // F11 only on 10h/11h
        {0x2E03, 0x11, 0x10, 0x2E03},  // Ctrl-C is an ordinary key to the BIOS
    };
    for (const KeyCase& c : cases) {
        pc_test::VirtualPc pc;
        dos::Regs check{}, again{}, read{}, after{};
        pc.machine.press_key(c.pressed);
        pc.machine.press_key(0x1C0D);
        pc.machine.run_program([&] {
            check = keyboard(c.check_function);
            again = keyboard(c.check_function);
            read = keyboard(c.read_function);
            after = keyboard(c.read_function);
            return 0;
        });
        SCOPED_TRACE(c.pressed);
        EXPECT_FALSE(check.zero);
        EXPECT_EQ(check.ax, c.reported);
        EXPECT_EQ(again.ax, c.reported) << "a check leaves the key in the queue";
        EXPECT_EQ(read.ax, c.reported);
        EXPECT_EQ(after.ax, 0x1C0D);
    }
}

// 00h and 01h serve an 84-key keyboard's codes: the keys it lacks are
// taken from the buffer without being reported.
TEST(KeyboardBios, KeysAnEightyFourKeyKeyboardLacksAreDroppedByTheStandardFunctions) {
    pc_test::VirtualPc pc;
    for (uint16_t code :
         {0x8500, 0x8600, 0x1E61, 0x8DE0, 0x9700, 0x3B00})  // F11 F12 a Ctrl-Up Alt-Home F1
        pc.machine.press_key(code);
    dos::Regs first{}, read_a{}, read_f1{}, last{};
    pc.machine.run_program([&] {
        first = keyboard(0x01);
        read_a = keyboard(0x00);
        read_f1 = keyboard(0x00);
        last = keyboard(0x01);
        return 0;
    });
    EXPECT_EQ(first.ax, 0x1E61);
    EXPECT_EQ(read_a.ax, 0x1E61);
    EXPECT_EQ(read_f1.ax, 0x3B00);
    EXPECT_TRUE(last.zero);
}

TEST(KeyboardBios, EmptyQueueSetsZeroAndReadWaitsForAKey) {
    pc_test::VirtualPc pc;
    bool pressed = false;
    pc.machine.add_observer([&] {
        if (!pressed && pc.clock.now() >= 2 * pc::nanos_per_second) {
            pc.machine.press_key(0x3920);
            pressed = true;
        }
    });
    dos::Regs check{}, read{};
    pc.machine.run_program([&] {
        check = keyboard(0x01);
        read = keyboard(0x00);
        return 0;
    });
    EXPECT_TRUE(check.zero);
    EXPECT_EQ(read.ax, 0x3920);
    EXPECT_GE(pc.clock.now(), 2 * pc::nanos_per_second);
    EXPECT_LT(pc.clock.now(), 2 * pc::nanos_per_second + 60 * pc::nanos_per_ms);
}

unsigned breaks = 0;
void count_break(dos::Regs&) { ++breaks; }

TEST(KeyboardBios, CtrlBreakEmptiesTheQueueStoresZeroAndCallsInt1B) {
    pc_test::VirtualPc pc;
    breaks = 0;
    dos::Regs key{};
    pc.machine.press_key(0x1E61);
    pc.machine.run_program([&] {
        dos::setvect(0x1B, &count_break);
        pc.machine.press_ctrl_break();
        key = keyboard(0x00);  // the keyboard interrupt runs at this entry point
        return 0;
    });
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(key.ax, 0x0000);
}

}  // namespace
