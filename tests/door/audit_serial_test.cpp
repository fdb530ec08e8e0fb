// The UART driver where the port misbehaves: no UART at the address, a reset while the ring is stopped.
#include <gtest/gtest.h>

#include <string>

#include "door/lifecycle/door_init.h"
#include "door/lifecycle/door_state.h"
#include "door/serial/serial.h"
#include "pc/dos.h"
#include "tests/door/drop_file_builders.h"
#include "tests/door/serial_rig.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

// Nothing answers at 2A0h: the open bus reads FFh from every register.
TEST(SerialAudit, AnAddressWithoutAUartTypesNoKeys) {
    Scenario s;
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
    uint16_t waiting = 0xFFFF;
    int code = -1;
    s.run([&] {
        char path[] = "C:\\DOOR.SYS";
        code = door_init(path, "PORT:2A0:5");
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
TEST(SerialAudit, AResetWhileTheRingIsStoppedKeepsTheCallerHeld) {
    serial_test::SerialRig rig;
    rig.caller.set_byte_rate(1000);
    std::string typed;
    for (int i = 0; i < 200; ++i) typed += char('a' + i % 26);
    bool rts_after_reset = true, rts_after_reading = false;
    std::string got;
    rig.run([&] {
        serial_test::open_com1();
        rig.caller.send(typed);
        serial_test::wait_until([] { return com_port.rx_stopped == 1; }, 1000);
        {
            dos::InterruptGuard guard;
            uart_reset();
        }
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
    EXPECT_EQ(got, typed);
}

}  // namespace
