// SIGTERM (the board shutting down) and SIGHUP (the caller's session closed
// around the door) end the built door's visit as a lost carrier does: in
// time, with PCBOARD.SYS handed back, the log's line and whole files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "door_process.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

constexpr auto ends_within = std::chrono::seconds(2);

std::string log_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A door folder with a log, the door on COM1 for one caller, the caller at
// the main menu's prompt.
struct SignalledVisit {
    DoorFolder folder{{"drop_file_path=DOOR.SYS", "editor_name_1=ALL", "bulletin_path=PESTBLT"}};
    std::string log = folder.path() + "/pest.log";

    // `line` is PEST_COM1's setting; `stdio_fd`, when given, is the door's
    // standard input and output.
    std::unique_ptr<DoorProcess> start(const std::string& line, int stdio_fd = -1,
                                       const std::string& config = "PEST.CFG") {
        return std::make_unique<DoorProcess>(
            folder,
            std::vector<std::string>{config},
            std::map<std::string, std::string>{
                {"PEST_COM1", line}, {"PEST_DISPLAY", "none"}, {"PEST_LOG", log}},
            stdio_fd,
            stdio_fd);
    }
};

// Sends `signal_number` and waits for the door's end; how long that took.
Clock::duration signal_and_wait(DoorProcess& door, int signal_number, int& exit_code) {
    auto sent = Clock::now();
    ::kill(door.pid(), signal_number);
    exit_code = door.exit_code();
    return Clock::now() - sent;
}

struct Ending {
    const char* name;
    int signal_number;
    const char* logged;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.name; }

class EndSignal : public testing::TestWithParam<Ending> {};

// At the main menu's prompt a lost carrier ends with exit code 1.
TEST_P(EndSignal, EndsATelnetVisitAsALostCarrier) {
    SignalledVisit visit;
    visit.folder.write("DOOR.SYS", door_sys());
    auto door = visit.start("listen:0");
    Caller caller(pest_test::dial_loopback(uint16_t(door->listening_port())), true);
    ASSERT_TRUE(caller.sees("Press <")) << caller.screen.text();
    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > "));

    int code = -1;
    EXPECT_LT(signal_and_wait(*door, GetParam().signal_number, code), ends_within);
    EXPECT_EQ(code, 1) << door->notices();
    EXPECT_NE(log_of(visit.log).find(GetParam().logged), std::string::npos) << log_of(visit.log);
    EXPECT_TRUE(caller.hung_up());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal,
                         testing::Values(Ending{"Sigterm", SIGTERM, " end=sigterm "},
                                         Ending{"Sighup", SIGHUP, " end=sighup "}),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

// A board running the door on standard input and output: the session
// closing around it sends SIGHUP, which ends the visit there too.
TEST(EndSignals, SighupEndsAVisitOnStandardInputAndOutput) {
    SignalledVisit visit;
    visit.folder.write("DOOR.SYS", door_sys());
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    auto door = visit.start("stdio", ends[1]);
    ::close(ends[1]);
    Caller caller(ends[0], false);
    ASSERT_TRUE(caller.sees("Press <")) << caller.screen.text();
    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > "));

    int code = -1;
    EXPECT_LT(signal_and_wait(*door, SIGHUP, code), ends_within);
    EXPECT_EQ(code, 1) << door->notices();
    EXPECT_NE(log_of(visit.log).find(" end=sighup "), std::string::npos) << log_of(visit.log);
}

// HH:MM of the local time `minutes` from now, as PCBoard writes it.
std::string clock_in(int minutes) {
    std::time_t later = std::time(nullptr) + minutes * 60;
    std::tm local{};
    ::localtime_r(&later, &local);
    char text[6];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

// PCBoard's event in ten minutes cuts the caller's sixty; the cut minutes
// reach PCBOARD.SYS only when the door hands it back at the end.
TEST(EndSignals, SigtermHandsPcboardSysBack) {
    SignalledVisit visit;
    ASSERT_TRUE(
        visit.folder.configure("PCB.CFG", {"drop_file_path=PCBOARD.SYS", "bulletin_path=PESTBLT"}));
    drop_files::PcboardRecord record = drop_files::newer_pcboard();
    record.text(112, clock_in(10)).text(117, "-1");
    visit.folder.write("PCBOARD.SYS", record.bytes);
    auto door = visit.start("listen:0", -1, "PCB.CFG");
    Caller caller(pest_test::dial_loopback(uint16_t(door->listening_port())), true);
    ASSERT_TRUE(caller.sees("Press <")) << caller.screen.text();

    int code = -1;
    EXPECT_LT(signal_and_wait(*door, SIGTERM, code), ends_within);
    EXPECT_EQ(code, 0) << "cut off at the title screen; " << door->notices();
    drop_files::PcboardRecord handed_back(0);
    handed_back.bytes = visit.folder.read("PCBOARD.SYS");
    ASSERT_EQ(handed_back.bytes.size(), record.bytes.size());
    EXPECT_LE(handed_back.word_at(109), 10) << "the minutes left, written back";
    EXPECT_NE(log_of(visit.log).find(" end=sigterm "), std::string::npos) << log_of(visit.log);
}

// A signal at the moment the caller saves: the addition is in pest.dat
// whole, or not at all.
TEST(EndSignals, SigtermDuringASaveLeavesTheListWhole) {
    SignalledVisit visit;
    visit.folder.write("DOOR.SYS", door_sys());
    const std::string list = pest_record("JOHN", "SMITH", "555-0001", "JOHN CALLER", "01/15/92");
    visit.folder.write("pest.dat", list);
    auto door = visit.start("listen:0");
    Caller caller(pest_test::dial_loopback(uint16_t(door->listening_port())), true);
    ASSERT_TRUE(caller.sees("Press <")) << caller.screen.text();
    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > "));
    caller.types("4");
    ASSERT_TRUE(caller.sees("Add/Edit Command? > "));
    caller.types("1");
    ASSERT_TRUE(caller.sees("Comment4"));
    caller.types("BOB\rJONES\r" + std::string(9, '\r'));
    ASSERT_TRUE(caller.sees("Save Record? (Y/n) >  ")) << caller.screen.text();
    caller.types("y\r");

    int code = -1;
    EXPECT_LT(signal_and_wait(*door, SIGTERM, code), ends_within);
    std::string saved = visit.folder.read("pest.dat");
    EXPECT_TRUE(saved.size() == list.size() || saved.size() == 2 * list.size()) << saved.size();
    EXPECT_EQ(saved.substr(0, list.size()), list);
    if (saved.size() == 2 * list.size()) {
        EXPECT_EQ(saved.substr(list.size() + 12, 5), "JONES");
    }
}

}  // namespace
}  // namespace e2e
