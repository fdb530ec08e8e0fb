// The sysop's log on a virtual PC: the line of a visit that added, changed
// and deleted records, of one cut off for inactivity, and no password in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pest_main.h"
#include "door_visit.h"

namespace pest_test {
namespace {

constexpr const char* log_path = "C:\\LOGS\\PEST.LOG";

// The visit's log line, after the date and time of its end.
std::string logged_visit(DoorVisit& visit) {
    std::string log = visit.read_file(log_path);
    EXPECT_EQ(log.rfind("1994-03-15 ", 0), 0u) << log;
    size_t fields = log.find(" node=");
    return fields == std::string::npos ? log : log.substr(fields + 1);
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

}  // namespace
}  // namespace pest_test
