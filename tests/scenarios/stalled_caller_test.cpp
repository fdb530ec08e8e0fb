// A caller who stops taking what the door sends: the visit ends at the
// inactivity limit, and the drain of what is queued is bounded after it.
#include <gtest/gtest.h>

#include "app/pest_main.h"
#include "tests/scenarios/door_visit.h"

namespace pest_test {
namespace {

// The door's three idle minutes: 3 x 59 seconds of 19 ticks.
constexpr double idle_limit_seconds = 3 * 59 * 19 * 65536.0 / 1193182.0;

double seconds_of(pc::Nanos n) { return double(n) / double(pc::nanos_per_second); }

struct Stall {
    const char* name;
    unsigned bytes_per_second;  // 0: the caller takes nothing at all
};

class StalledCaller : public ::testing::TestWithParam<Stall> {};

// The condensed list's first page waits in the queue; the drain at the end
// gives up after about 9.4 s, where its stall periods, as long as the
// queue is in bytes, would take many minutes (and a trickle of bytes would
// carry it through all of them).
TEST_P(StalledCaller, ExitDrainIsBoundedAfterTheInactivityCutOff) {
    DoorVisit visit;
    visit.write_list(numbered_entries(40));
    pc::Nanos stopped_at = 0;
    visit.enter_main_menu()
        .then([&] {
            if (GetParam().bytes_per_second == 0)
                visit.line().set_xoff_hold(true);
            else
                visit.line().set_byte_rate(GetParam().bytes_per_second);
            stopped_at = visit.clock().now();
        })
        .caller_types("2");
    EXPECT_EQ(visit.run_door(), 0) << "cut off in a view";
    double lasted = seconds_of(visit.clock().now() - stopped_at);
    EXPECT_GT(lasted, idle_limit_seconds);
    EXPECT_LT(lasted, idle_limit_seconds + 12) << visit.describe();
}

INSTANTIATE_TEST_SUITE_P(Callers, StalledCaller,
                         ::testing::Values(Stall{"TakesNothing", 0},
                                           Stall{"TakesTwoBytesASecond", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pest_test
