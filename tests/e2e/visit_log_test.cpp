// The sysop's log of the built door: one line appended per visit, after a
// quit, a hang-up and the caller's time running out, and nothing on
// standard error on the way.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "door_process.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

// The end of every visit's line: when it began and how many seconds it took.
const std::string began_and_length =
    " began=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} seconds=[0-9]{1,3}";

struct LoggedVisit {
    const char* name;
    int minutes_left;
    std::function<void(Caller&)> visit;
    const char* logged;  // the line after its date and time, as a pattern
};

const std::vector<LoggedVisit> visits = {
    {"quit after deleting a record",
     60,
     [](Caller& caller) {
         caller.types(" ");
         ASSERT_TRUE(caller.sees("Pest List Command? > "));
         caller.types("4");
         ASSERT_TRUE(caller.sees("Add/Edit Command? > "));
         caller.types("3");
         ASSERT_TRUE(caller.sees("Enter Record # To Delete > "));
         caller.types("1\r");
         ASSERT_TRUE(caller.sees("Add/Edit Pest Users"));
         caller.types("q");
         ASSERT_TRUE(caller.sees("M a i n   M e n u"));
         caller.types("q");
         ASSERT_TRUE(caller.sees("Quit to BBS? (Y/n) > "));
         caller.types("\r");
         ASSERT_TRUE(caller.hung_up());
     },
     "node=1 caller=\"JOHN CALLER\" end=quit added=0 changed=0 deleted=1 minutes=[01]"},
    {"hang-up at the main prompt",
     60,
     [](Caller& caller) {
         caller.types(" ");
         ASSERT_TRUE(caller.sees("Pest List Command? > "));
         caller.hang_up();
     },
     "node=1 caller=\"JOHN CALLER\" end=carrier-lost added=0 changed=0 deleted=0 minutes=[01]"},
    {"time used up",
     -1,
     [](Caller& caller) { ASSERT_TRUE(caller.hung_up()); },
     "node=1 caller=\"JOHN CALLER\" end=time-used-up added=0 changed=0 deleted=0 minutes=[01]"},
};

TEST(VisitLog, EachVisitAppendsItsLine) {
    DoorFolder folder({"drop_file_path=DOOR.SYS", "editor_name_1=ALL", "bulletin_path=PESTBLT"});
    folder.write("pest.dat",
                 pest_record("JOHN", "SMITH", "555-0001", "JOHN CALLER", "01/15/92") +
                     pest_record("ANN", "BROWN", "555-0002", "JOHN CALLER", "12/01/91"));
    // In a folder of its own, named by its Linux path.
    folder.write("logs/.keep", "");
    const std::string log = folder.path() + "/logs/pest.log";
    for (const LoggedVisit& v : visits) {
        SCOPED_TRACE(v.name);
        folder.write("DOOR.SYS", door_sys(1, v.minutes_left));
        DoorProcess door(folder,
                         {"PEST.CFG"},
                         {{"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}, {"PEST_LOG", log}});
        Caller caller(pest_test::dial_loopback(uint16_t(door.listening_port())), true);
        ASSERT_TRUE(caller.sees("Press <")) << caller.screen.text();
        v.visit(caller);
        door.exit_code();
        const std::string& notices = door.notices();
        EXPECT_EQ(notices.substr(notices.find('\n') + 1), "");
    }
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ");
    size_t at = 0;
    for (const LoggedVisit& v : visits) {
        SCOPED_TRACE(v.name);
        size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string line = text.substr(at, end - at);
        ASSERT_GE(line.size(), 20u) << line;
        EXPECT_TRUE(std::regex_match(line.substr(0, 20), stamp)) << line;
        // On the real clock a visit may cross the turn of a minute.
        EXPECT_TRUE(std::regex_match(line.substr(20), std::regex(v.logged + began_and_length)))
            << line;
        at = end + 1;
    }
    EXPECT_EQ(at, text.size()) << text;
}

TEST(VisitLog, ALogThatCannotBeWrittenStopsTheStart) {
    DoorFolder folder({"drop_file_path=DOOR.SYS"});
    folder.write("DOOR.SYS", door_sys(1));
    const std::string log = folder.path() + "/no such folder/pest.log";
    DoorProcess door(folder, {"PEST.CFG"}, {{"PEST_COM1", "stdio"}, {"PEST_LOG", log}});
    EXPECT_EQ(door.exit_code(), 1);
    EXPECT_EQ(door.notices(),
              binary("pestdoor") + ": PEST_LOG: \"" + log +
                  "\" cannot be written (No such file or directory); expected a "
                  "file in an existing folder that the door may write\n");
}

// A disk that fills up while the line is written, as a file-size limit
// shows it: the line goes whole or not at all, and then on standard error;
// the next visit's line, with room again, follows on a line of its own.
TEST(VisitLog, ALineWithoutRoomIsLeftOutWholeAndSaidOnStandardError) {
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys(1, -1));
    std::string before;
    while (before.size() < 4000) before += "2026-12-24 10:00:00 node=2 caller=\"ANN\" end=quit\n";
    folder.write("pest.log", before);
    const std::string log = folder.path() + "/pest.log";
    const std::map<std::string, std::string> settings = {
        {"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}, {"PEST_LOG", log}};
    // A caller whose time is up: the visit ends at once.
    auto visit = [](DoorProcess& door) {
        Caller caller(pest_test::dial_loopback(uint16_t(door.listening_port())), true);
        EXPECT_TRUE(caller.hung_up());
        door.exit_code();
    };
    {
        // The limit and its signal, ignored, pass to the door alone.
        struct rlimit unlimited {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
        struct rlimit full = unlimited;
        full.rlim_cur = before.size() + 40;
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
        DoorProcess door(folder, {"PEST.CFG"}, settings);
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
        std::signal(SIGXFSZ, old_handler);
        visit(door);
        EXPECT_EQ(folder.read("pest.log"), before);
        EXPECT_TRUE(door.notice_shows("PEST_LOG: this line could not be written to Z:" + log +
                                      ": "))
            << door.notices();
        EXPECT_TRUE(door.notice_shows(" node=1 caller=\"JOHN CALLER\" end=time-used-up "))
            << door.notices();
    }
    DoorProcess door(folder, {"PEST.CFG"}, settings);
    visit(door);
    const std::string after = folder.read("pest.log");
    ASSERT_EQ(after.rfind(before, 0), 0u);
    EXPECT_TRUE(std::regex_match(after.substr(before.size()),
                                 std::regex("[0-9: -]{19} node=1 caller=\"JOHN CALLER\" "
                                            "end=time-used-up [^\n]*\n")))
        << after.substr(before.size());
}

}  // namespace
}  // namespace e2e
