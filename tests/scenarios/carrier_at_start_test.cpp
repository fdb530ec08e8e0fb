// A caller gone before the door opened his line: the socket the board
// handed over has lost its far end. The door finds no carrier at the open
// and ends at once, as with a modem that has no carrier when the port opens.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/open_line.h"
#include "host/port_wiring.h"
#include "tests/door/drop_file_builders.h"
#include "tests/scenarios/door_visit.h"

namespace {

using namespace pest_test;

enum class Handover {
    com1_line,      // PEST_COM1=fd:N and a DOOR.SYS on COM1
    door32_socket,  // a DOOR32.SYS naming the socket
};

struct Case {
    const char* name;
    Handover handover;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CarrierAtStart : public testing::TestWithParam<Case> {};

TEST_P(CarrierAtStart, ASocketWhoseFarEndIsGoneEndsTheVisitAtOnce) {
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ::close(pair[1]);            // the caller dropped during the board's hand-over
    const int handed = pair[0];  // the caller's line closes it

    BoardSetup board;
    if (GetParam().handover == Handover::door32_socket)
        board.drop_file_path = "C:\\BBS\\DOOR32.SYS";
    DoorVisit visit("JOHN CALLER", board);
    visit.no_caller();
    std::vector<std::unique_ptr<pc::Line>> lines;
    host::PortWiring wiring(lines, host::WiringChecks::strict);
    visit.machine().set_wiring(&wiring);
    if (GetParam().handover == Handover::com1_line) {
        host::LineSetting setting;
        setting.kind = host::LineKind::fd;
        setting.fd = handed;
        std::string error;
        lines.push_back(host::open_line("PEST_COM1", setting, error, nullptr));
        ASSERT_NE(lines.back(), nullptr) << error;
        visit.machine().attach_com(1, lines.back().get());
    } else {
        visit.write_file(
            "BBS\\DOOR32.SYS",
            drop_files::crlf_lines(drop_files::door32_sys_lines({{2, std::to_string(handed)}})));
    }

    EXPECT_EQ(visit.run_door(), 0);
    // Ten carrier checks would take five seconds of the PC's clock.
    EXPECT_LT(visit.clock().now(), seconds(1));
    EXPECT_TRUE(visit.local_contains("CARRIER DROPPED! msg")) << visit.local_text();
}

INSTANTIATE_TEST_SUITE_P(Board, CarrierAtStart,
                         testing::Values(Case{"Com1Line", Handover::com1_line},
                                         Case{"Door32Socket", Handover::door32_socket}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
