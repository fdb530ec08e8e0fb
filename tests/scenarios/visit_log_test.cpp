// The sysop's log on a virtual PC: the line of a visit that added, changed
// and deleted records, of one cut off for inactivity, and no password in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/pest_main.h"
#include "door_visit.h"
#include "pc/dos_files.h"

namespace pest_test {
namespace {

constexpr const char* log_path = "C:\\LOGS\\PEST.LOG";

// The seconds from the virtual clock's start to the log line's own time.
int seconds_since_start(const std::string& line) {
    const int hour = std::stoi(line.substr(11, 2)), minute = std::stoi(line.substr(14, 2));
    const int second = std::stoi(line.substr(17, 2));
    return (hour - default_start.hour) * 3600 + (minute - default_start.minute) * 60 +
           (second - default_start.second);
}

// The visit's log line, after the date and time of its end and without its
// last two fields, which are checked here: the visit began when the clock
// started, and lasted until the line's time.
std::string logged_visit(DoorVisit& visit) {
    std::string log = visit.read_file(log_path);
    EXPECT_EQ(log.rfind("1994-03-15 ", 0), 0u) << log;
    size_t fields = log.find(" node=");
    if (fields == std::string::npos) return log;
    const std::string ending =
        " began=1994-03-15T14:05:00 seconds=" + std::to_string(seconds_since_start(log)) + "\n";
    size_t began = log.find(" began=");
    EXPECT_EQ(began == std::string::npos ? log : log.substr(began), ending) << log;
    return log.substr(fields + 1, began - fields - 1) + "\n";
}

DoorVisit& with_log(DoorVisit& visit) {
    visit.write_file(log_path, "");
    visit.machine().set_env("PEST_LOG", log_path);
    return visit;
}

TEST(VisitLog, CountsTheRecordsTheVisitAddedChangedAndDeleted) {
    BoardSetup board;
    board.editor_name_1 = "ALL";
    board.edit_password = "HIVE";
    DoorVisit visit("MARY ROE", board);
    with_log(visit).write_list(numbered_entries(2, "MARY ROE"));
    visit.enter_main_menu();
    visit.caller_types("4").wait_for_caller_text("Enter Password: ");
    visit.caller_types("hive\r").wait_for_caller_text("Add/Edit Command? > ");
    // Add one.
    visit.caller_types("1").wait_for_caller_text("Comment4");
    for (const char* entry : {"bob", "jones", "", "", "", "", "", "", "", "", ""})
        visit.caller_types(std::string(entry) + "\r");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("\r");
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    // Change the first.
    visit.caller_types("2").wait_for_caller_text("Enter Record to Edit (Q to Quit): >  ");
    visit.caller_types("1\r").wait_for_caller_text("Enter Line to Edit (Q to Quit) >  ");
    visit.caller_types("l").caller_types("newname\r").caller_types("Q");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("Y\r");
    visit.wait_until("the number prompt again", [&] {
        return count_of(visit.line().received(), "Enter Record to Edit (Q to Quit): >  ") == 2;
    });
    visit.caller_types("q\r").wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 3;
    });
    // Delete the second.
    visit.caller_types("3").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types("2\r").wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 4;
    });
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);

    EXPECT_EQ(logged_visit(visit),
              "node=1 caller=\"MARY ROE\" end=quit added=1 changed=1 deleted=1 minutes=0\n");
    EXPECT_EQ(visit.read_file(log_path).find("HIVE"), std::string::npos);
    EXPECT_EQ(visit.read_file(log_path).find("hive"), std::string::npos);
}

TEST(VisitLog, EachWayOfEndingHasItsWord) {
    struct Case {
        const char* what;
        int how;  // 0 idle three minutes, 1 the sysop's F8, 2 carrier lost
        const char* logged;
    };
    const Case cases[] = {
        {"inactivity",
         0,
         "node=1 caller=\"MARY ROE\" end=inactivity added=0 changed=0 deleted=0 minutes=3\n"},
        {"sysop",
         1,
         "node=1 caller=\"MARY ROE\" end=sysop added=0 changed=0 deleted=0 minutes=0\n"},
        {"carrier",
         2,
         "node=1 caller=\"MARY ROE\" end=carrier-lost added=0 changed=0 deleted=0 minutes=0\n"},
    };
    for (const Case& c : cases) {
        DoorVisit visit("MARY ROE");
        with_log(visit).enter_main_menu();
        if (c.how == 1) visit.sysop_presses(key::f8);
        if (c.how == 2) visit.drop_carrier();
        EXPECT_EQ(visit.run_door(), 1) << c.what;
        EXPECT_EQ(logged_visit(visit), c.logged) << c.what;
    }
}

TEST(VisitLog, WithoutTheSettingNothingIsWritten) {
    DoorVisit visit("MARY ROE");
    visit.enter_main_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_FALSE(visit.file_exists(log_path));
}

// Another node holding the log: open, allowing nobody else in, as long as
// the test says.
class OtherNodeAtTheLog {
  public:
    explicit OtherNodeAtTheLog(DoorVisit& visit) {
        files_.map_drive('C', visit.drive_c().string());
        files_.set_current_drive('C');
        files_.open(log_path, dos::Access::write, dos::Share::deny_all, handle_);
    }
    void release() { files_.close_all(); }

  private:
    pc::DosFileSystem files_;
    dos::Handle handle_ = dos::no_handle;
};

// The line of a visit the caller left by hanging up at the main menu.
const std::string hung_up_visit =
    "node=1 caller=\"MARY ROE\" end=carrier-lost added=0 changed=0 deleted=0 minutes=0";

// Nodes that end their visits at once wait their turn at the log: a node
// that finds the log held waits as long as the other node keeps it, here
// some thirteen seconds past the twelve that its hang-up takes.
TEST(VisitLog, ANodeWaitsItsTurnAtTheLog) {
    DoorVisit visit("MARY ROE");
    with_log(visit).enter_main_menu();
    OtherNodeAtTheLog other(visit);
    visit.drop_carrier().wait_for(seconds(25)).then([&] {
        EXPECT_EQ(visit.read_file(log_path), "");
        other.release();
    });
    EXPECT_EQ(visit.run_door(), 1);
    EXPECT_EQ(logged_visit(visit), hung_up_visit + "\n");
    EXPECT_EQ(visit.machine().aux_output(), "");
}

// The wait is bounded: a log held for good costs the node thirty seconds
// (after the twelve its hang-up takes), and its line is said on the board's
// report instead.
TEST(VisitLog, ALineThatCannotBeWrittenIsSaidOnTheReport) {
    DoorVisit visit("MARY ROE");
    with_log(visit).enter_main_menu();
    OtherNodeAtTheLog other(visit);
    pc::Nanos cut_off = 0;
    visit.drop_carrier().then([&] { cut_off = visit.clock().now(); });
    EXPECT_EQ(visit.run_door(), 1);
    EXPECT_LT(visit.clock().now() - cut_off, seconds(50));
    other.release();
    EXPECT_EQ(visit.read_file(log_path), "");
    const std::string report = visit.machine().aux_output();
    const std::string head =
        std::string("PEST_LOG: this line could not be written to ") + log_path + ": 1994-03-15 ";
    EXPECT_EQ(report.rfind(head, 0), 0u) << report;
    EXPECT_NE(report.find(hung_up_visit, head.size()), std::string::npos) << report;
    EXPECT_EQ(report.back(), '\n');
    EXPECT_EQ(count_of(report, "\n"), 1);
}

// A line torn by a crash (or a disk that was full) stays on its own: the
// next line begins on a line of its own.
TEST(VisitLog, ATornTailIsNotJoinedToTheNextLine) {
    DoorVisit visit("MARY ROE");
    const std::string before = "1994-03-14 22:10:01 node=2 caller=\"JOHN DOE\" end=quit\n1994-0";
    with_log(visit).write_file(log_path, before);
    visit.enter_main_menu().drop_carrier();
    EXPECT_EQ(visit.run_door(), 1);
    const std::string log = visit.read_file(log_path);
    ASSERT_EQ(log.rfind(before + "\n1994-03-15 ", 0), 0u) << log;
    EXPECT_NE(log.find(hung_up_visit, before.size()), std::string::npos) << log;
}

// What the caller is told of a file the door could not write reaches the
// sysop too, with the file.
TEST(VisitLog, AFailedSaveAndAFailedBulletinHaveTheirLines) {
    BoardSetup board;
    board.editor_name_1 = "ALL";
    DoorVisit visit("MARY ROE", board);
    with_log(visit).write_list(numbered_entries(1, "MARY ROE"));
    ::chmod(visit.host_path("PEST.DAT").c_str(), 0444);
    block_file(visit, "BLT/PESTBLTg");
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("3").wait_for_caller_text("Enter Record # To Delete > ");
    visit.caller_types("1\r").wait_for_caller_text(" ERROR: Can't Open File PEST.DAT");
    visit.wait_until("back in the Add/Edit menu", [&] {
        return count_of(visit.line().received(), "Add/Edit Command? > ") == 2;
    });
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);
    const std::string log = visit.read_file(log_path);
    const std::string who = " node=1 caller=\"MARY ROE\" ";
    const std::string lines[] = {who + "failed=save file=\"pest.dat\"\n",
                                 who + "failed=bulletin file=\"C:\\BLT\\PESTBLTg\"\n",
                                 who + "end=quit added=0 changed=0 deleted=0 minutes=0"};
    size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\nin\n" << log;
        ASSERT_GE(at, 19u);
        EXPECT_EQ(log.substr(at - 19, 11), "1994-03-15 ") << log;
    }
    EXPECT_EQ(count_of(log, "\n"), 3) << log;
}

// A start that failed has its line: the message the door printed and its
// exit code.
TEST(VisitLog, AFailedStartHasItsLine) {
    struct Case {
        const char* what;
        std::string config;  // the configuration's bytes
        int exit_code;
        std::string logged;
    };
    BoardSetup missing_drop_file;
    missing_drop_file.drop_file_path = "C:\\BBS\\NOTHERE\\DOOR.SYS";
    const Case cases[] = {
        {"no drop file",
         config_bytes(missing_drop_file),
         1,
         "failed=start exit=1 message=\"Error opening system file - C:\\BBS\\NOTHERE\\DOOR.SYS\""},
        {"a short configuration",
         std::string(100, 'x'),
         3,
         "failed=start exit=3 message=\"The configuration file C:\\DOORS\\PEST.CFG holds 100 "
         "bytes, not 205; make it again with pestcfg C:\\DOORS\\PEST.CFG create\""},
    };
    for (const Case& c : cases) {
        DoorVisit visit("MARY ROE");
        with_log(visit).write_file(config_path, c.config);
        EXPECT_EQ(visit.run_door(), c.exit_code) << c.what;
        const std::string log = visit.read_file(log_path);
        EXPECT_EQ(log.rfind("1994-03-15 14:05:00 node=", 0), 0u) << log;
        EXPECT_NE(log.find("caller=\"\" " + c.logged + "\n"), std::string::npos) << log;
        EXPECT_EQ(count_of(log, "\n"), 1) << log;
    }
}

}  // namespace
}  // namespace pest_test
