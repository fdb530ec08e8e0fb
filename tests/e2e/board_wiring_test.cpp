// How a board hands its caller to the built door: a socket handed over to
// the FOSSIL driver, a board the door dials, an extra UART, a second COM
// port with another drop file, a DOOR32.SYS with the socket inherited, the
// drop file named on the command line (by option or as the second
// argument), the configuration by its Linux path. Each caller gets from the title to the
// closing screen, and the door ends as an orderly visit does.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "door_process.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

enum class Reach {
    listens,
    handed_socket,
    dials_the_board
};

struct Wiring {
    const char* name;
    std::map<std::string, std::string> environment;  // "{port}" stands for the board's port
    std::vector<std::string> arguments;
    std::string drop_file_name;  // where the board writes it, below the door's folder
    std::string drop_file;
    Reach reach;
    // The configuration's drop_file_path, when not drop_file_name.
    const char* configured_drop_file = nullptr;
};

// A long Linux path below the door's folder, as a board's node folders go.
const std::string long_node_folder =
    "nodes/" + std::string(90, 'n') + "/node 1/" + std::string(60, 'x');

std::string door32_sys_with(const std::string& line_end) {
    std::string text;
    for (const std::string& line : drop_files::door32_sys_lines()) text += line + line_end;
    return text;
}

void PrintTo(const Wiring& wiring, std::ostream* out) { *out << wiring.name; }

// A board listening on loopback for the door to dial it.
struct Board {
    pest_test::LoopbackSocket socket = pest_test::bind_loopback(true);
    int listener = socket.fd;
    int port = socket.port;

    ~Board() {
        if (listener >= 0) ::close(listener);
    }
    int answer() {
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, int(std::chrono::milliseconds(patience).count())) <= 0) return -1;
        return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// Through the title and the main menu to Quit: the closing screen, the
// line hung up, an orderly end.
void walk_from_the_title_to_the_closing_screen(Caller& caller, DoorProcess& door) {
    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text() << door.notices();
    caller.types("\r");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    caller.types("q");
    ASSERT_TRUE(caller.sees("Quit to BBS? (Y/n) > "));
    caller.types("\r");
    EXPECT_TRUE(caller.sees("...... returning to ")) << caller.screen.text();
    EXPECT_TRUE(caller.hung_up());
    EXPECT_EQ(door.exit_code(), 0) << door.notices();
}

class BoardWiring : public testing::TestWithParam<Wiring> {};

TEST_P(BoardWiring, CallerGoesFromTheTitleToTheClosingScreen) {
    const Wiring& wiring = GetParam();
    DoorFolder folder(
        {"drop_file_path=" + (wiring.configured_drop_file ? std::string(wiring.configured_drop_file)
                                                          : wiring.drop_file_name),
         "bbs_name=The Hive",
         "bulletin_path=PESTBLT"});
    folder.write(wiring.drop_file_name, wiring.drop_file);
    Board board;
    ASSERT_NE(board.port, 0);
    std::map<std::string, std::string> environment = wiring.environment;
    for (auto& [name, value] : environment) {
        if (size_t at = value.find("{port}"); at != std::string::npos)
            value.replace(at, 6, std::to_string(board.port));
    }
    environment["PEST_DISPLAY"] = "none";
    std::vector<std::string> arguments = wiring.arguments;
    for (std::string& argument : arguments) {
        if (size_t at = argument.find("{folder}"); at != std::string::npos)
            argument.replace(at, 8, folder.path());
    }

    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    int handed = wiring.reach == Reach::handed_socket ? pair[1] : -1;
    DoorProcess door(folder, arguments, environment, -1, -1, handed);
    ::close(pair[1]);
    int line = -1;
    switch (wiring.reach) {
    case Reach::listens: line = pest_test::dial_loopback(uint16_t(door.listening_port())); break;
    case Reach::handed_socket: line = pair[0]; break;
    case Reach::dials_the_board: line = board.answer(); break;
    }
    if (line != pair[0]) ::close(pair[0]);
    ASSERT_GE(line, 0) << door.notices();
    Caller caller(line, true);

    walk_from_the_title_to_the_closing_screen(caller, door);
    EXPECT_TRUE(folder.has("PESTBLT"));
    EXPECT_TRUE(folder.has("PESTBLTg"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BoardWiring,
    testing::Values(
        // The DOOR32 style: a connected socket as descriptor 3, served by the
        // FOSSIL driver's first port.
        Wiring{"SocketHandedToTheFossilDriver",
               {{"PEST_FOSSIL", "1:fd:3,telnet"}},
               {"PEST.CFG", "PORT:F:1"},
               "DOOR.SYS",
               door_sys(),
               Reach::handed_socket},
        // ENiGMA's socket mode: the door dials the board.
        Wiring{"DoorDialsTheBoard",
               {{"PEST_COM1", "connect:127.0.0.1:{port},telnet"}},
               {"PEST.CFG"},
               "DOOR.SYS",
               door_sys(),
               Reach::dials_the_board},
        Wiring{"UartAtItsOwnAddressAndIrq",
               {{"PEST_UART", "2E8:5:listen:0"}},
               {"PEST.CFG", "PORT:2E8:5"},
               "DOOR.SYS",
               door_sys(),
               Reach::listens},
        // DORINFO1.DEF names COM2 and brings its own board name.
        Wiring{"SecondComPortWithDorinfo",
               {{"PEST_COM2", "listen:0"}},
               {"PEST.CFG"},
               "DORINFO1.DEF",
               drop_files::crlf_lines(drop_files::dorinfo_lines()),
               Reach::listens},
        // DOOR32.SYS, comm type 2: the socket handed over as the
        // descriptor it names is the caller's line, no setting needed.
        Wiring{"Door32SocketWithCrLf",
               {},
               {"PEST.CFG"},
               "DOOR32.SYS",
               door32_sys_with("\r\n"),
               Reach::handed_socket},
        Wiring{"Door32SocketWithLf",
               {},
               {"PEST.CFG"},
               "door32.sys",
               door32_sys_with("\n"),
               Reach::handed_socket},
        // The board names each node's drop file on the command line,
        // overriding the configuration's.
        Wiring{"DropFileOptionWithALongLinuxPath",
               {},
               {"--drop-file", "{folder}/" + long_node_folder + "/door32.sys", "PEST.CFG"},
               long_node_folder + "/door32.sys",
               door32_sys_with("\n"),
               Reach::handed_socket,
               "DOOR.SYS"},
        Wiring{"DropFileOptionRelativeToTheDoorsFolder",
               {{"PEST_COM2", "listen:0"}},
               {"PEST.CFG", "--drop-file=" + long_node_folder + "/DOOR.SYS"},
               long_node_folder + "/DOOR.SYS",
               door_sys(2),
               Reach::listens,
               "DOOR.SYS"},
        // The board puts the node's drop file (%f) after the configuration.
        Wiring{"DropFileAsTheSecondArgument",
               {{"PEST_COM2", "listen:0"}},
               {"PEST.CFG", "{folder}/node2/DOOR.SYS"},
               "node2/DOOR.SYS",
               door_sys(2),
               Reach::listens,
               "DOOR.SYS"},
        Wiring{"Door32AsTheSecondArgumentRelativeToTheDoorsFolder",
               {},
               {"PEST.CFG", "node2/door32.sys"},
               "node2/door32.sys",
               door32_sys_with("\r\n"),
               Reach::handed_socket,
               "DOOR.SYS"},
        Wiring{"ConfigurationByItsLinuxPath",
               {{"PEST_COM1", "listen:0"}},
               {"{folder}/PEST.CFG"},
               "DOOR.SYS",
               door_sys(),
               Reach::listens},
        // An argument of the board's own after the configuration is taken
        // as a second argument that names no port.
        Wiring{"BoardsOwnOptionAfterTheConfiguration",
               {{"PEST_COM1", "listen:0"}},
               {"PEST.CFG", "-N2"},
               "DOOR.SYS",
               door_sys(),
               Reach::listens}),
    [](const testing::TestParamInfo<Wiring>& info) { return std::string(info.param.name); });

// A board that relays SSH or rlogin callers as raw bytes on the DOOR32.SYS
// socket: with PEST_DOOR32=raw the caller gets no telnet negotiation, only
// the door's screens, and his CR alone is Enter.
TEST(Door32Socket, RawSocketCarriesTheScreensWithoutTelnet) {
    DoorFolder folder({"drop_file_path=DOOR32.SYS", "bbs_name=The Hive", "bulletin_path=PESTBLT"});
    folder.write("DOOR32.SYS", door32_sys_with("\r\n"));
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    DoorProcess door(
        folder, {"PEST.CFG"}, {{"PEST_DOOR32", "raw"}, {"PEST_DISPLAY", "none"}}, -1, -1, pair[1]);
    ::close(pair[1]);
    Caller caller(pair[0], false);

    walk_from_the_title_to_the_closing_screen(caller, door);
    constexpr char telnet_iac = '\xff';
    EXPECT_EQ(caller.received.find(telnet_iac), std::string::npos);
}

}  // namespace
}  // namespace e2e
