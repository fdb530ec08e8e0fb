// door_printf: formatted text through door_puts, never past its 84-byte buffer.
#include <gtest/gtest.h>

#include <string>

#include "app/door_printf.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

// Prints a short format and then 200 characters, and reads both back from the local screen.
TEST(DoorPrintf, FormatsAndCutsALongResultTo83Characters) {
    Scenario s;
    s.no_caller();
    std::string long_text(200, 'x');
    s.run([&] {
        door_printf("%3d|%-5s|", 7, "AB");
        door_printf("%s", long_text.c_str());
        return 0;
    });
    // Ten characters and 83 more make 93, which runs over an 80-column row into the next, so both
    // rows are joined.
    std::string screen = s.local_row(1) + s.local_row(2);
    EXPECT_EQ(screen.substr(0, 10), "  7|AB   |");
    EXPECT_EQ(screen.substr(10, 83), std::string(83, 'x'));
    EXPECT_EQ(screen.substr(93, 10), std::string(10, ' '));
}

}  // namespace
