// The 8259: fixed priority, masking, EOI and the port interface.
#include "pc/pic.h"

#include <gtest/gtest.h>

namespace {

using pc::Pic;
namespace port = pc::pic_port;

Pic unmasked_pic() {
    Pic pic;
    pic.write(port::data, 0x00);
    return pic;
}

TEST(Pic, ServesTheLowestNumberedRequestFirstAndHoldsLowerOnesUntilEoi) {
    Pic pic = unmasked_pic();
    pic.raise(4);
    pic.raise(1);
    pic.raise(6);
    ASSERT_EQ(pic.pending(), 1);
    EXPECT_EQ(pic.acknowledge(1), 0x09);
    EXPECT_EQ(pic.isr(), 0x02);
    EXPECT_EQ(pic.pending(), -1) << "IRQ4 must wait while IRQ1 is in service";

    pic.raise(0);
    EXPECT_EQ(pic.pending(), 0) << "a higher level nests above one in service";
    pic.acknowledge(0);

    pic.write(port::command, 0x20);  // non-specific EOI ends the highest level: IRQ0
    EXPECT_EQ(pic.isr(), 0x02);
    EXPECT_EQ(pic.pending(), -1);
    pic.write(port::command, 0x20);
    EXPECT_EQ(pic.isr(), 0x00);
    EXPECT_EQ(pic.pending(), 4);
    pic.acknowledge(4);
    pic.write(port::command, 0x64);  // specific EOI for level 4
    EXPECT_EQ(pic.pending(), 6);
}

TEST(Pic, MaskedRequestStaysLatchedUntilUnmasked) {
    Pic pic;
    EXPECT_EQ(pic.read(port::data), Pic::boot_mask);
    pic.raise(4);  // COM1 is masked at boot
    EXPECT_EQ(pic.pending(), -1);
    pic.write(port::data, uint8_t(Pic::boot_mask & ~0x10));
    EXPECT_EQ(pic.pending(), 4);
}

TEST(Pic, ReadsIrrOrIsrAsOcw3Selects) {
    Pic pic = unmasked_pic();
    pic.raise(3);
    pic.raise(5);
    pic.acknowledge(3);
    EXPECT_EQ(pic.read(port::command), 0x20) << "IRR after reset";
    pic.write(port::command, 0x0B);
    EXPECT_EQ(pic.read(port::command), 0x08);
    pic.write(port::command, 0x0A);
    EXPECT_EQ(pic.read(port::command), 0x20);
}

TEST(Pic, InitialisationSetsTheVectorBaseAndClearsTheMask) {
    Pic pic;
    pic.write(port::command, 0x13);  // ICW1: edge, single, ICW4
    pic.write(port::data, 0x50);     // ICW2
    pic.write(port::data, 0x01);     // ICW4: 8086 mode
    EXPECT_EQ(pic.read(port::data), 0x00);
    pic.raise(2);
    EXPECT_EQ(pic.acknowledge(2), 0x52);
    pic.write(port::data, 0xFF);  // back to OCW1
    EXPECT_EQ(pic.read(port::data), 0xFF);
}

}  // namespace
