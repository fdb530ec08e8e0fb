// The serial side where a port or a line does not behave: no UART, a full queue, a held line.
#include <gtest/gtest.h>

#include <string>

#include "door/console/door_input.h"
#include "door/lifecycle/door_init.h"
#include "door/lifecycle/door_state.h"
#include "door/serial/serial.h"
#include "pc/dos.h"
#include "tests/door/drop_file_builders.h"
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

}  // namespace
