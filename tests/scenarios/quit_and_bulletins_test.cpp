// Leaving the door through Quit: the date sort, both bulletins byte for byte, the closing screen.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// n must not be negative: converted to size_t it would ask for a huge string.
std::string spaces(int n) { return std::string(size_t(n), ' '); }
std::string repeated(char c, int n) { return std::string(size_t(n), c); }
const std::string rule(1, '\xC4');
std::string rules(int n) { return repeated('\xC4', n); }

// The expected start of the plain bulletin, up to the line under the column names. The 35 dashes
// match the length of the spaced-out title. An empty list leaves exactly these bytes.
std::string plain_head() {
    return "\r\n" + spaces(21) + "T h e   P e s t   L i s t   D o o r\r\n" + spaces(21) +
           repeated('-', 35) + "\r\n\r\n\r\n " + "NO.  NAME" + spaces(21) + "DATE" + spaces(7) +
           "DATA PHONE" + spaces(4) + "HOME PHONE" + spaces(4) + "BBS ID\r\n" + repeated('-', 79) +
           "\r\n";
}

// The ANSI counterpart, with every colour change spelled out because the file is compared byte for
// byte. The rules under the names add up with their gaps to 78 columns, the same width as a
// record's row.
std::string graphic_head() {
    return "\x1b[2J\r\n\x1b[18C \x1b[1;31;40mT \x1b[1;32;40mh \x1b[1;33;40me    "
           "\x1b[1;34;40mP \x1b[1;35;40me \x1b[1;36;40ms \x1b[1;37;40mt    "
           "\x1b[1;31;40mL \x1b[1;32;40mi \x1b[1;33;40ms \x1b[1;34;40mt   "
           "\x1b[1;35;40mD \x1b[1;36;40mo \x1b[1;37;40mo \x1b[1;31;40mr\r\n"
           "\x1b[18C\x1b[1;37;40m " +
           rules(37) +
           "\r\n\r\n"
           "\x1b[0;36;40mNo.   \x1b[0;35;40mName" +
           spaces(22) + "\x1b[0;32;40mDate" + spaces(6) +
           "\x1b[0;31;40mData Phone    \x1b[0;36;40mHome Phone    \x1b[0;35;40mBBS Name\r\n"
           "\x1b[1;37;40m" +
           rules(3) + spaces(3) + rules(23) + spaces(3) + rules(8) + spaces(2) + rules(12) +
           spaces(2) + rules(12) + spaces(2) + rules(8) + "\r\n";
}

// The later entry stands first in the file, so the sort has something to do. Sorting the dates as
// text would leave 01/15/92 in front of 12/01/91. The fields not set here must appear as N/A, and
// the two eleven-letter names nearly fill the name column.
std::vector<PestEntry> two_pests() {
    PestEntry late;
    late.first_name = "BARTHOLOMEW";
    late.last_name = "WASHINGTONI";
    late.entry_date = "01/15/92";
    late.home_phone = "212-555-0199";
    late.bbs_id = "PESTBBS1";
    PestEntry early;
    early.first_name = "BOB";
    early.last_name = "JONES";
    early.entry_date = "12/01/91";
    early.data_phone = "555-1234";
    return {late, early};
}

// The records are renumbered in sorted order, so the number 1 goes to the entry that is second in
// the file.
TEST(QuitScenario, WritesBothBulletinsSortedByDateAndEndsWithCodeZero) {
    DoorVisit visit;
    visit.write_list(two_pests());
    visit.enter_main_menu().quit();
    visit.wait_for_caller_text("...... returning to The Hive");
    EXPECT_EQ(visit.run_door(), 0);

    // Calendar order: December 1991 before January 1992.
    EXPECT_EQ(
        visit.read_file("BLT\\PESTBLT"),
        plain_head() +
            "  1   JONES, BOB               12/01/91   555-1234      N/A           N/A     \r\n"
            "  2   WASHINGTONI, BARTHOLOMEW 01/15/92   N/A           212-555-0199  PESTBBS1\r\n");
    EXPECT_EQ(visit.read_file("BLT\\PESTBLTg"),
              graphic_head() +
                  "\x1b[1;34;40m  1   \x1b[1;35;40mJONES, BOB                "
                  "\x1b[1;32;40m12/01/91  \x1b[1;31;40m555-1234      \x1b[1;34;40mN/A           "
                  "\x1b[1;35;40mN/A     \r\n"
                  "\x1b[1;34;40m  2   \x1b[1;35;40mWASHINGTONI, BARTHOLOMEW  "
                  "\x1b[1;32;40m01/15/92  \x1b[1;31;40mN/A           \x1b[1;34;40m212-555-0199  "
                  "\x1b[1;35;40mPESTBBS1\r\n");
    // The sort before the bulletins is not saved.
    EXPECT_EQ(visit.read_file("PEST.DAT"), records_bytes(two_pests()));
    EXPECT_TRUE(visit.caller_screen().contains("Thank You for using The Pest List Door"));
}

// The loop runs the same checks with a name and without one; an empty name must leave the rest of
// the line in place.
TEST(QuitScenario, ClosingScreenNamesTheBoardEvenWhenItHasNoName) {
    for (const char* name : {"The Hive", ""}) {
        BoardSetup board;
        board.bbs_name = name;
        DoorVisit visit("MARY ROE", board);
        std::string row_5, row_8;
        visit.enter_main_menu().quit();
        visit.wait_for_caller_text("...... returning to ").then([&] {
            row_5 = visit.caller_screen().row_text(5);
            row_8 = visit.caller_screen().row_text(8);
        });
        EXPECT_EQ(visit.run_door(), 0);
        EXPECT_EQ(row_5.substr(0, 56), spaces(18) + "Thank You for using The Pest List Door");
        // 19 blanks and the 20 characters of the text leave 41 columns for the name and its
        // padding: The Hive takes 8 and 33 blanks follow, an empty name leaves all 41 blank.
        EXPECT_EQ(row_8,
                  spaces(19) + "...... returning to " + name +
                      spaces(41 - int(std::string(name).size())));
    }
}

// With no caller on the line, each step waits for the PC's own screen and types at its keyboard.
// JOHN DOE is used because the way through Add/Edit needs access.
TEST(QuitScenario, LocalCallerAtThePcKeyboardQuitsAsARemoteOneDoes) {
    DoorVisit visit;
    visit.no_caller();
    visit.write_file("BBS\\DOOR.SYS", door_sys_bytes("JOHN DOE", 0));
    visit.wait_for_local_text("> to continue  ").sysop_types(" ");
    visit.wait_for_local_text("Pest List Command? > ").sysop_types("4");
    visit.wait_for_local_text("Add/Edit Command? > ").sysop_types("q");
    visit.wait_for_local_text("M a i n   M e n u").sysop_types("q");
    visit.wait_for_local_text("Quit to BBS? (Y/n) > ").sysop_types("\r");
    visit.wait_for_local_text("...... returning to The Hive");
    EXPECT_EQ(visit.run_door(), 0);
    // No list was written, so the bulletin holds the head alone.
    EXPECT_EQ(visit.read_file("BLT\\PESTBLT"), plain_head());
}

TEST(QuitScenario, EmptyListWritesTitleAndHeaderOnly) {
    DoorVisit visit;
    visit.enter_main_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_EQ(visit.read_file("BLT\\PESTBLT"), plain_head());
    EXPECT_EQ(visit.read_file("BLT\\PESTBLTg"), graphic_head());
}

// After the n the door must return to its prompt and still be able to quit properly afterwards.
TEST(QuitScenario, AnswerOtherThanYesStaysInTheDoor) {
    DoorVisit visit;
    visit.enter_main_menu();
    visit.caller_types("Q").wait_for_caller_text("Quit to BBS? (Y/n) > ").caller_types("n\r");
    // Looks at the prompt's own row on the current screen, so that quit() types only once the
    // prompt is back.
    visit.wait_until("the prompt line again", [&] {
        return visit.caller_screen().row_text(22).find("Pest List Command? > ") !=
               std::string::npos;
    });
    visit.quit();
    EXPECT_EQ(visit.run_door(), 0);
    EXPECT_TRUE(visit.file_exists("BLT\\PESTBLT"));
}

// A bulletin that fails must neither stop the other one nor change the exit code. With an empty
// path the plain bulletin has no name to open, while the ANSI one, the path plus "g", still has.
TEST(QuitScenario, BulletinThatCannotBeWrittenIsReportedAndTheOtherStillWritten) {
    BoardSetup board;
    board.bulletin_path = "";  // no file name: only the graphic one, named g
    DoorVisit visit("MARY ROE", board);
    visit.enter_main_menu().quit();
    std::string row_7, row_9;
    visit.wait_for_caller_text("Notify Sysop of failure").then([&] {
        row_7 = visit.caller_screen().row_text(7);
        row_9 = visit.caller_screen().row_text(9);
    });
    EXPECT_EQ(visit.run_door(), 0);
    // The bulletin's name would follow the text; being empty, it leaves only the trailing blank.
    EXPECT_EQ(row_7.substr(0, 45), spaces(25) + "Can't open bulletin ");
    EXPECT_EQ(row_9.substr(0, 46), spaces(23) + "Notify Sysop of failure");
    EXPECT_EQ(visit.read_file("g"), graphic_head());
}

}  // namespace
}  // namespace pest_test
