// The machine's owner ending the visit (the host's SIGTERM or SIGHUP): a
// lost carrier at once, on a caller's line and in a local visit alike,
// without the modem hang-up, and the log's word for it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/pest_main.h"
#include "door_visit.h"

namespace pest_test {
namespace {

constexpr const char* log_path = "C:\\LOGS\\PEST.LOG";

struct Ending {
    const char* name;
    dos::EndRequest request;
    bool local;
    const char* logged;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class EndRequest : public ::testing::TestWithParam<Ending> {};

TEST_P(EndRequest, EndsTheVisitAsALostCarrierWithinASecond) {
    const Ending& c = GetParam();
    DoorVisit visit("MARY ROE");
    visit.write_file(log_path, "");
    visit.machine().set_env("PEST_LOG", log_path);
    if (c.local) {
        visit.no_caller();
        visit.write_file("BBS\\DOOR.SYS", door_sys_bytes("MARY ROE", 0));
        visit.wait_for_local_text("> to continue  ")
            .sysop_types(" ")
            .wait_for_local_text("Pest List Command? > ");
    } else {
        visit.enter_main_menu();
    }
    pc::Nanos asked_at = 0;
    visit.then([&] {
        asked_at = visit.clock().now();
        visit.machine().request_end(c.request);
    });
    EXPECT_EQ(visit.run_door(), 1) << "cut off at the main menu's prompt";
    EXPECT_LT(visit.clock().now() - asked_at, seconds(1)) << "no hang-up sequence";
    std::string log = visit.read_file(log_path);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, EndRequest,
    ::testing::Values(
        Ending{"ShutdownOnTheLine", dos::EndRequest::shutdown, false, " end=sigterm "},
        Ending{"HangUpOnTheLine", dos::EndRequest::hang_up, false, " end=sighup "},
        Ending{"ShutdownInALocalVisit", dos::EndRequest::shutdown, true, " end=sigterm "},
        Ending{"HangUpInALocalVisit", dos::EndRequest::hang_up, true, " end=sighup "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pest_test
