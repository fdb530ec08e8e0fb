// The UART driver: the caller's bytes through the ring, output through the queue, open and close, reset, and an address without a UART.
#include <gtest/gtest.h>

#include <string>

#include "door/console/door_input.h"
#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "door/serial/clock_tick.h"
#include "door/serial/serial.h"
#include "door/serial/uart_driver.h"
#include "pc/dos.h"
#include "tests/door/drop_file_builders.h"
#include "tests/door/serial_rig.h"
#include "tests/support/scenario.h"

using serial_test::open_com1;
using serial_test::read_all;
using serial_test::read_for;
using serial_test::SerialRig;
using serial_test::wait_until;

namespace {

constexpr uint16_t com1 = 0x3F8;
// COM1 uses IRQ 4, and the first interrupt controller's lines start at vector 08h: 08h + 4 = 0Ch.
constexpr uint8_t com1_vector = 0x0C;
// The same IRQ 4 as a bit in the mask register at port 21h: 1 << 4 = 10h. A set bit blocks the
// interrupt.
constexpr uint8_t com1_pic_bit = 0x10;

// Runs through A to Z over and over, so a lost, doubled or swapped byte shows up in a comparison.
// pattern(200) ends in 'R', as 199 % 26 is 17.
std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char('A' + i % 26);
    return s;
}

// What the caller types, what the door may read of it, and the two flags that control bytes leave
// behind.
struct ReceiveCase {
    const char* name;
    const char* typed;
    const char* stored;
    uint16_t caller_stop;
    uint8_t xoff_held;
};

class UartReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(UartReceive, StoresTypedBytesAndActsOnControlBytes) {
    const ReceiveCase& c = GetParam();
    SerialRig rig;
    std::string got;
    uint16_t stop = 9;
    uint8_t held = 9, idle_minutes = 9;
    rig.run([&] {
        open_com1();
        // Starts above zero so that the 0 expected at the end can only come from the received
        // bytes resetting it.
        clock_tick.idle_minutes = 2;
        rig.caller.send(c.typed);
        got = read_for(50);
        stop = door_state.caller_stop;
        held = com_port.xoff_held;
        idle_minutes = clock_tick.idle_minutes;
        serial_close();
        return 0;
    });
    EXPECT_EQ(got, c.stored);
    EXPECT_EQ(stop, c.caller_stop);
    EXPECT_EQ(held, c.xoff_held);
    EXPECT_EQ(idle_minutes, 0) << "a byte from the caller is activity";
}

// Ctrl-K and Ctrl-C set caller_stop, Ctrl-S sets xoff_held and Ctrl-Q clears it again; none of
// them is stored. The literals are split because a hex escape takes in every hex digit that
// follows: "\x0bB" in one piece would be the single byte BBh, not 0Bh and 'B'.
INSTANTIATE_TEST_SUITE_P(Bytes, UartReceive,
                         ::testing::Values(ReceiveCase{"text", "HELLO 2\r", "HELLO 2\r", 0, 0},
                                           ReceiveCase{"ctrl_k",
                                                       "A\x0b"
                                                       "B",
                                                       "AB",
                                                       1,
                                                       0},
                                           ReceiveCase{"ctrl_c",
                                                       "A\x03"
                                                       "B",
                                                       "AB",
                                                       1,
                                                       0},
                                           ReceiveCase{"ctrl_s",
                                                       "A\x13"
                                                       "B",
                                                       "AB",
                                                       0,
                                                       1},
                                           ReceiveCase{"ctrl_s_then_q", "\x13\x11Z", "Z", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UartReceive, NulPrefixedKeyKeepsItsNul) {
    SerialRig rig;
    std::string got;
    rig.run([&] {
        open_com1();
        // The explicit length is needed, since a plain literal would end at the NUL and send
        // nothing. For the same reason this case cannot be a row of the table above, whose strings
        // are const char*.
        rig.caller.send(std::string("\0H", 2));
        got = read_for(50);
        serial_close();
        return 0;
    });
    EXPECT_EQ(got, std::string("\0H", 2));
}

TEST(UartReceive, StopsNearFullHoldsTheCallerWithRtsAndLosesNothing) {
    SerialRig rig;
    rig.caller.set_byte_rate(1000);
    const std::string typed = pattern(200);
    std::string got;
    uint16_t count_when_stopped = 0;
    bool rts_when_stopped = true, stopped_one_byte_early = false;
    bool released_at_64 = false, rts_after = false;
    rig.run([&] {
        open_com1();
        rig.caller.send(typed);
        wait_until([] { return com_port.rx_stopped == 1; }, 1000);
        dos::delay(50);  // nothing more comes in while stopped
        // At 1000 bytes a second some 50 more would have come in during the delay if the caller
        // had ignored RTS. The count must therefore still be exactly rx_stop_level.
        count_when_stopped = rx_ring.count;
        rts_when_stopped = rig.caller.rts();
        while (rx_ring.count > rx_release_level + 1) got += char(serial_get_byte());
        // The ring now holds one byte more than the release level, and the caller must still be
        // held. The next read brings it down to the level itself and has to raise RTS. The gap
        // between the stop and release levels keeps RTS from flapping with each byte read.
        stopped_one_byte_early = com_port.rx_stopped == 1;
        got += char(serial_get_byte());
        released_at_64 = com_port.rx_stopped == 0;
        rts_after = rig.caller.rts();
        wait_until(
            [&] {
                // The condition does the reading as well: each pass empties the ring, so it cannot
                // fill up and stop the caller again while the rest arrives.
                got += read_all();
                return got.size() >= typed.size();
            },
            2000);
        serial_close();
        return 0;
    });
    EXPECT_EQ(count_when_stopped, rx_stop_level);
    EXPECT_FALSE(rts_when_stopped);
    EXPECT_TRUE(stopped_one_byte_early);
    EXPECT_TRUE(released_at_64);
    EXPECT_TRUE(rts_after);
    EXPECT_EQ(got, typed);
}

// tx_burst is the number of bytes the driver is expected to hand the chip at a time: 15 for the
// 16550A, which has a 16-byte FIFO, and 1 for the 8250 with its single holding register.
struct KindCase {
    const char* name;
    pc::UartKind kind;
    uint16_t tx_burst;
};

class UartKinds : public ::testing::TestWithParam<KindCase> {};

// More than the queue holds, on a line slower than the door: the sender
// waits for room and every byte arrives once, in order.
TEST_P(UartKinds, DetectsTheFifoAndDeliversABurstLargerThanTheQueue) {
    const KindCase& c = GetParam();
    SerialRig rig(c.kind);
    rig.caller.set_byte_rate(2000);
    // The queue holds 4095 bytes at most, so at least 1905 of the 6000 must have left before the
    // last one fits. At 2000 bytes a second the sender has to wait close to a second for that.
    const std::string text = pattern(6000);
    uint16_t burst = 0;
    rig.run([&] {
        open_com1();
        burst = com_port.tx_burst;
        serial_send_string(text.c_str());
        serial_close();
        return 0;
    });
    EXPECT_EQ(burst, c.tx_burst);
    EXPECT_EQ(rig.caller.received(), text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, UartKinds,
                         ::testing::Values(KindCase{"ns16550a", pc::UartKind::ns16550a, 15},
                                           KindCase{"ns8250", pc::UartKind::ns8250, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// With CTS low nothing leaves the queue, so its limits can be walked.
TEST(UartQueue, RefusesAtTheLastSlotUntilEmptyThenWrapsAndNeverHoldsMoreThan4095) {
    // The test follows the write index through its 4096 slots. The first 4095 bytes fill slots 0
    // to 4094, 'Z' goes into slot 4095 and wraps the index to 0, and 4094 more bytes bring the
    // count to 4095 again.
    SerialRig rig;
    rig.caller.set_cts(false);
    const std::string first = pattern(4095);
    const std::string second = pattern(4094);
    bool all_first_taken = true, all_second_taken = true;
    bool refused_when_full = false, refused_at_last_slot = false, refused_after_wrap = false;
    bool accepted_when_empty = false;
    uint16_t write_index_after_wrap = 99, refusals = 0;
    rig.run([&] {
        open_com1();
        dos::delay(1);
        // tx_enqueue returns nonzero when it refuses a byte, hence the negation: one refusal
        // anywhere turns the flag false for good.
        for (char ch : first) all_first_taken &= !tx_enqueue(uint8_t(ch));
        refused_when_full = tx_enqueue('x');
        // The slow rate matters for the next step: when the count falls below 4000, about 96 bytes
        // have gone and the queue is still far from empty.
        rig.caller.set_byte_rate(1000);
        rig.caller.set_cts(true);
        wait_until([] { return tx_queue.count < 4000; }, 1000);
        // There is room by now, but the write index stands at the last slot, which is taken only
        // when the queue is empty. The count is tested first because an empty queue would accept
        // the 'x' and send it to the caller.
        refused_at_last_slot = tx_queue.count != 0 && tx_enqueue('x');
        wait_until([] { return tx_queue.count == 0; }, 10000);
        // CTS goes low again before 'Z' is queued, so that the byte stays in its slot and counts
        // towards the next full queue.
        rig.caller.set_cts(false);
        dos::delay(1);
        accepted_when_empty = !tx_enqueue('Z');
        write_index_after_wrap = tx_queue.write_index;
        for (char ch : second) all_second_taken &= !tx_enqueue(uint8_t(ch));
        refused_after_wrap = tx_enqueue('x');
        refusals = com_port.tx_refused;
        rig.caller.set_cts(true);
        serial_close();
        return 0;
    });
    EXPECT_TRUE(all_first_taken);
    EXPECT_TRUE(refused_when_full);
    EXPECT_TRUE(refused_at_last_slot);
    EXPECT_TRUE(accepted_when_empty);
    EXPECT_EQ(write_index_after_wrap, 0);
    EXPECT_TRUE(all_second_taken);
    EXPECT_TRUE(refused_after_wrap) << "slot 4095's byte and 4094 more fill the queue";
    // One refusal each for the full queue, the last slot and the full queue after the wrap. The
    // three refused 'x' bytes must also be absent from what the caller received.
    EXPECT_EQ(refusals, 3);
    EXPECT_EQ(rig.caller.received(), first + "Z" + second);
}

struct CloseCase {
    const char* name;
    bool lose_carrier;
    bool rts_after_close;
};

class UartClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(UartClose, RestoresLineVectorsAndOnlyItsOwnPicBit) {
    const CloseCase& c = GetParam();
    SerialRig rig;
    // The timer tick, video, DOS and Ctrl-C vectors, and COM1's own. All five must hold their
    // earlier handlers again after the close.
    constexpr uint8_t hooked[] = {0x08, 0x10, 0x21, 0x23, com1_vector};
    bool vectors_back = false, isr_installed = false, irq_unmasked = false;
    uint8_t mask_expected = 0, mask_after = 0, lcr_after = 0;
    rig.run([&] {
        dos::Isr before[5];
        for (int i = 0; i < 5; ++i) before[i] = dos::getvect(hooked[i]);
        // Masks COM1's interrupt beforehand, so that finding it open later is the work of
        // serial_open, and serial_close has to mask it again.
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) | com1_pic_bit));
        dos::outportb(com1 + 3, 0x1A);  // 7 data bits, even parity
        open_com1();
        isr_installed = dos::getvect(com1_vector) == uart_isr && dos::getvect(0x08) == tick_isr;
        irq_unmasked = (dos::inportb(0x21) & com1_pic_bit) == 0;
        dos::outportb(0x21, uint8_t(dos::inportb(0x21) ^ 0x80));  // someone else's IRQ 7
        // Worked out from the mask as it stands now, with the IRQ 7 change in it. If the mask read
        // 00h while the port was open, it is 80h after the flip and 90h is expected after the
        // close. A close that wrote back the whole mask saved at open would undo the other
        // program's change.
        mask_expected = uint8_t(dos::inportb(0x21) | com1_pic_bit);
        if (c.lose_carrier) {
            rig.caller.set_carrier(false);
            // The loss is not noticed at once, so the test waits for the flag before it sends.
            // "BYE" must then be dropped and not reach the caller.
            wait_until([] { return door_state.carrier_lost == 1; }, 10000);
        }
        serial_send_string("BYE");
        door_state.door_abort = 0;
        serial_close();
        mask_after = dos::inportb(0x21);
        lcr_after = dos::inportb(com1 + 3);
        vectors_back = true;
        // Compared inside the program, where the vectors can still be read; a single one that
        // differs leaves the flag false.
        for (int i = 0; i < 5; ++i) vectors_back &= dos::getvect(hooked[i]) == before[i];
        return 0;
    });
    EXPECT_TRUE(isr_installed);
    EXPECT_TRUE(irq_unmasked);
    EXPECT_TRUE(vectors_back);
    EXPECT_EQ(mask_after, mask_expected);
    EXPECT_EQ(lcr_after, 0x1A);
    EXPECT_TRUE(rig.caller.dtr());
    EXPECT_EQ(rig.caller.rts(), c.rts_after_close);
    EXPECT_EQ(rig.caller.received(), c.lose_carrier ? "" : "BYE");
}

// A normal close leaves RTS on, a close after a lost carrier leaves it off. DTR is up in both
// cases.
INSTANTIATE_TEST_SUITE_P(Ends, UartClose,
                         ::testing::Values(CloseCase{"normal", false, true},
                                           CloseCase{"carrier_lost", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line's state and carrier_watch go in; the returned code and the two door_state flags come
// out.
struct StatusCase {
    const char* name;
    bool cts, dcd;
    uint16_t carrier_watch;
    uint16_t result, tx_stalled, dcd_on;
};

class UartModemStatus : public ::testing::TestWithParam<StatusCase> {};

// DSR is low in every row and yet the first returns line_clear, so DSR is only reported in dsr_on
// and has no part in the result.
TEST_P(UartModemStatus, TellsWhetherToSendAndWhetherTheLineIsLost) {
    const StatusCase& c = GetParam();
    SerialRig rig;
    uint16_t result = 9, stalled = 9, dcd_on = 9, dsr_on = 9;
    rig.run([&] {
        open_com1();
        rig.caller.set_cts(c.cts);
        rig.caller.set_carrier(c.dcd);
        rig.caller.set_dsr(false);
        // Set after the open, which needs a carrier to bring the port up. From here on the row
        // alone decides whether a missing carrier counts.
        door_state.carrier_watch = c.carrier_watch;
        result = serial_modem_status();
        stalled = door_state.tx_stalled;
        dcd_on = door_state.dcd_on;
        dsr_on = door_state.dsr_on;
        // Carrier comes back before the close, so that each row closes on a line that is up.
        rig.caller.set_carrier(true);
        serial_close();
        return 0;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(stalled, c.tx_stalled);
    EXPECT_EQ(dcd_on, c.dcd_on);
    EXPECT_EQ(dsr_on, 0);
}

// With carrier_watch at 0 a missing carrier alone still gives line_clear, but together with low
// CTS it gives line_lost. tx_stalled follows CTS in every row, whatever the result.
INSTANTIATE_TEST_SUITE_P(
    Lines, UartModemStatus,
    ::testing::Values(StatusCase{"clear", true, true, 1, line_clear, 0, 1},
                      StatusCase{"cts_low", false, true, 1, line_held, 1, 1},
                      StatusCase{"no_carrier", true, false, 1, line_lost, 0, 0},
                      StatusCase{"no_carrier_unwatched", true, false, 0, line_clear, 0, 0},
                      StatusCase{"neither", false, false, 0, line_lost, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UartOpen, WithoutCarrierDropsDtrAndNeverTalksToTheLine) {
    SerialRig rig;
    rig.caller.set_carrier(false);
    bool isr_installed = true;
    uint16_t free_space = 99, abort = 0, lost = 0;
    uint8_t active = 9;
    double hang_up_took = -1;
    rig.run([&] {
        open_com1();
        isr_installed = dos::getvect(com1_vector) == uart_isr;
        active = door_state.port_active;
        abort = door_state.door_abort;
        lost = door_state.carrier_lost;
        // The carrier returns after the failed open, and the port must stay shut all the same:
        // nothing is sent, no room is reported and DTR stays low.
        rig.caller.set_carrier(true);
        serial_send_string("HELLO");
        free_space = serial_free_space();
        double t0 = rig.seconds();
        serial_hang_up();
        hang_up_took = rig.seconds() - t0;
        serial_close();
        return 0;
    });
    EXPECT_FALSE(isr_installed);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(abort, 1);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(free_space, 0);
    // On an open port the hang-up takes about three seconds. Here it must return without waiting,
    // and the virtual clock makes an exact 0.0 a fair comparison.
    EXPECT_EQ(hang_up_took, 0.0);
    EXPECT_FALSE(rig.caller.dtr());
    EXPECT_EQ(rig.caller.received(), "");
}

TEST(UartOpen, PortOutsideOneToFourRunsLocallyWithoutEnding) {
    SerialRig rig;
    uint16_t abort = 9;
    uint8_t active = 9;
    rig.run([&] {
        serial_test::begin_visit();
        // 7 has no COM port behind it. Unlike a port without carrier, which sets door_abort at
        // open, this must leave the door running on the local side.
        door_state.port_number = 7;
        serial_open(7);
        door_set_inactivity(1, 3);
        active = door_state.port_active;
        serial_send_string("HELLO");
        dos::delay(70'000);  // past the first idle bell
        abort = door_state.door_abort;
        serial_close();
        return 0;
    });
    EXPECT_EQ(active, 0);
    EXPECT_EQ(abort, 0) << "no port, so no carrier to lose";
    EXPECT_FALSE(rig.caller.dtr());
    EXPECT_EQ(rig.caller.received(), "");
}

using pest_test::Scenario;

// Nothing answers at 2A0h: the open bus reads FFh from every register.
TEST(UartOpen, AnAddressWithoutAUartTypesNoKeys) {
    Scenario s;
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
    uint16_t waiting = 0xFFFF;
    int code = -1;
    s.run([&] {
        char path[] = "C:\\DOOR.SYS";
        code = door_init(path, "PORT:2A0:5");
        // In a real line status register, FFh would mean that a byte is waiting. Believed, it
        // would give the door an endless stream of FFh keys, so no byte may be reported here.
        waiting = serial_byte_waiting();
        door_state.door_abort = 1;
        door_exit();
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(waiting, 0);
}

// The UART is set afresh after a DOS shell, in which nobody read the ring:
// the caller's modem stays held until the ring has been read down.
TEST(UartReceive, AResetWhileTheRingIsStoppedKeepsTheCallerHeld) {
    serial_test::SerialRig rig;
    rig.caller.set_byte_rate(1000);
    std::string typed;
    for (int i = 0; i < 200; ++i) typed += char('a' + i % 26);
    bool rts_after_reset = true, rts_after_reading = false;
    std::string got;
    rig.run([&] {
        serial_test::open_com1();
        rig.caller.send(typed);
        // Nobody reads the ring during this wait, so it fills to the stop level and RTS drops.
        // That is the state the reset has to respect.
        serial_test::wait_until([] { return com_port.rx_stopped == 1; }, 1000);
        {
            // Keeps the UART's interrupt out while its registers are being set. The guard ends
            // with this block, before the ring is read, because the rest of the bytes come in by
            // interrupt.
            dos::InterruptGuard guard;
            uart_reset();
        }
        // A reset that simply raised RTS would let the caller send into a ring that is nearly
        // full.
        rts_after_reset = rig.caller.rts();
        while (rx_ring.count > rx_release_level) got += char(serial_get_byte());
        rts_after_reading = rig.caller.rts();
        serial_test::wait_until(
            [&] {
                got += serial_test::read_all();
                return got.size() >= typed.size();
            },
            2000);
        serial_close();
        return 0;
    });
    EXPECT_FALSE(rts_after_reset);
    EXPECT_TRUE(rts_after_reading);
    // The reset must neither empty the ring nor cost a byte on the way: all 200 arrive in order,
    // those from before it and those from after.
    EXPECT_EQ(got, typed);
}

}  // namespace
