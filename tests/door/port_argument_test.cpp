// The port argument PORT:AAAA:X / PORT:F:n and the local call by "L".
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "door/lifecycle/port_argument.h"
#include "door/serial/uart_driver.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

TEST(PortSpec, ReadsBaseAndIrqOrRefusesTheSpecification) {
    struct Case {
        const char* spec;
        int code;
        uint16_t base;
        uint8_t vector;
        uint8_t pic_bit;
        uint16_t local_mode;
        Flag from_command_line;
    };
    const Case cases[] = {
        {"PORT:3F8:4", 0, 0x3F8, 0x0C, 0x10, 0, 1},
        {"port:3f8:4", 0, 0x3F8, 0x0C, 0x10, 0, 1},
        {"PORT:2E8:3", 0, 0x2E8, 0x0B, 0x08, 0, 1},
        {"PORT:03F8:4", 0, 0x3F8, 0x0C, 0x10, 0, 1},
        {"PORT:003F8:4", 0, 0x3F, 0x0C, 0x10, 0, 1},
        {"PORT:2F8:7", 0, 0x2F8, 0x0F, 0x80, 0, 1},
        {"PORT:3F8:9", 7, 0, 0, 0, 1, 0},
        {"PORT:3F8:15", 7, 0, 0, 0, 1, 0},
        {"PORT:3F8", 7, 0, 0, 0, 1, 0},
        {"PORT:3F8:4:1", 7, 0, 0, 0, 1, 0},
        {"PORT::4", 7, 0, 0, 0, 1, 0},
        {"PORT:3G8:4", 7, 0, 0, 0, 1, 0},
        {"PORT:3F8:", 7, 0, 0, 0, 1, 0},
        {"PORT:3F8:-1", 7, 0, 0, 0, 1, 0},
        {"COMPORT:3F8:4", 7, 0, 0, 0, 1, 0},
        {"C:\\PCB\\USERS", 0, 0, 0, 0, 0, 0},  // no "PORT": no specification
        {"", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Scenario s;
        int code = s.run([&] { return parse_port_spec(c.spec); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(com_port.base, c.base);
        EXPECT_EQ(com_port.vector, c.vector);
        EXPECT_EQ(com_port.pic_bit, c.pic_bit);
        EXPECT_EQ(door_state.local_mode, c.local_mode);
        EXPECT_EQ(door_state.port_from_command_line, c.from_command_line);
        EXPECT_EQ(door_state.fossil_mode, 0);
    }
}

// The user's port 2 is the driver's port 1, since the driver counts from zero. The port is already
// active when the parser returns.
TEST(PortSpec, FossilPortsCountFromOneOnTheCommandLine) {
    Scenario s;
    s.caller_on_fossil(1);
    int code = s.run([&] { return parse_port_spec("PORT:F:2"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(door_state.fossil_mode, 1);
    EXPECT_EQ(door_state.port_active, 1);
    EXPECT_EQ(door_state.port_number, 1);
    EXPECT_EQ(door_state.local_mode, 0);
}

// No driver is present in any of the three cases, yet two of them give 7 and not 8, so the number
// is checked before the driver is looked for. Each failure falls back to local mode.
TEST(PortSpec, FossilWithoutADriverOrWithoutAPortFails) {
    struct Case {
        const char* spec;
        int code;
    };
    const Case cases[] = {{"PORT:F:1", 8}, {"PORT:F:0", 7}, {"PORT:F:", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Scenario s;
        s.no_caller();
        int code = s.run([&] { return parse_port_spec(c.spec); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(door_state.fossil_mode, 0);
        EXPECT_EQ(door_state.local_mode, 1);
    }
}

// A capital L anywhere in the speed makes the call local, even behind digits as in "2400L". Small
// letters do not count.
TEST(LocalCall, IsAnUpperCaseLInTheConnectSpeed) {
    struct Case {
        const char* connect_speed;
        bool local;
    };
    const Case cases[] = {{"Local", true},
                          {"L", true},
                          {"2400L", true},
                          {"local", false},
                          {"19200", false},
                          {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connect_speed);
        Scenario s;
        bool local = false;
        s.run([&] {
            std::string speed = c.connect_speed;
            // This copy adds no closing NUL, so the text ends properly only because the field is
            // still zero behind it at the start of the run.
            speed.copy(door_state.connect_speed, speed.size());
            local = is_local_call();
            return 0;
        });
        EXPECT_EQ(local, c.local);
    }
}

}  // namespace
