// door_init and door_exit as a caller sees them at the ends of the run.
#include <gtest/gtest.h>

#include <string>

#include "door/console/door_input.h"
#include "door/lifecycle/door_init.h"
#include "door/lifecycle/door_state.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::minutes;
using pest_test::Scenario;

// Steps the virtual clock on from its present reading, so repeated calls add up and the test needs
// no real waiting.
void advance(Scenario& s, pc::Nanos by) { s.clock().advance_to(s.clock().now() + by); }

TEST(DoorExitAudit, TheTimeExpiredTextReachesTheCallerOnASlowLine) {
    Scenario s;
    s.line().set_byte_rate(240);
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines(52, {{19, "1"}})));
    s.run([&] {
        char path[] = "C:\\DOOR.SYS";
        if (door_init(path, "") != 0) return 1;
        // Three minutes against the one minute the drop file allows. The run does not end at the
        // jump itself but at the next door_getkey.
        advance(s, minutes(3));
        door_getkey();  // the time check ends the run
        EXPECT_EQ(door_state.exit_reason, 4);
        door_exit();
        return 0;
    });
    // The text has to be the tail of what arrived: bytes still queued when the port closed would
    // be cut from it.
    const std::string& got = s.line().received();
    const std::string text = "\r\n\a Returning to system, time Expired!";
    ASSERT_GE(got.size(), text.size());
    EXPECT_EQ(got.substr(got.size() - text.size()), text);
}

}  // namespace
