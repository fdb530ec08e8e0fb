// A telnet caller on loopback TCP through the built door: what the caller's
// terminal shows, how each way of leaving ends the process, and the files
// the board finds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "door_process.h"
#include "tests/support/loopback.h"

namespace e2e {
namespace {

// The door on COM1 waiting for one telnet caller, headless.
struct TelnetVisit {
    DoorProcess door;
    Caller caller;

    explicit TelnetVisit(const DoorFolder& folder)
        : door(folder, {"PEST.CFG"}, {{"PEST_COM1", "listen:0"}, {"PEST_DISPLAY", "none"}}),
          caller(pest_test::dial_loopback(uint16_t(door.listening_port())), true) {}
};

TEST(TelnetVisit, TitleAndMainMenuInTheirColours) {
    DoorFolder folder({"drop_file_path=DOOR.SYS", "bbs_name=The Hive"});
    folder.write("DOOR.SYS", door_sys());
    TelnetVisit visit(folder);
    Caller& caller = visit.caller;

    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    EXPECT_EQ(caller.screen.row_text(2).substr(24, 28), "Z A R E V    S O F T W A R E");
    EXPECT_EQ(caller.screen.cell(2, 25).pc_attribute(), 0x4E) << "bright yellow on red";
    EXPECT_EQ(caller.screen.row_text(10).substr(32, 12), "VERSION  1.4");
    EXPECT_EQ(caller.screen.row_text(11).substr(32, 12), "< 11/29/91 >");
    EXPECT_TRUE(caller.screen.cell(22, 34).blink) << "\"any key\" blinks";

    caller.types("x");
    ASSERT_TRUE(caller.sees("Pest List Command? > ")) << caller.screen.text();
    EXPECT_EQ(caller.screen.row_text(4).substr(20, 35), "T h e   P e s t   L i s t   D o o r");
    EXPECT_EQ(caller.screen.cell(4, 21).pc_attribute(), 0x0C);
    EXPECT_EQ(caller.screen.row_text(7).substr(29, 17), "M a i n   M e n u");
    EXPECT_EQ(caller.screen.row_text(10).substr(10, 49),
              "<1> View All 'Pests'" + std::string(13, ' ') + "<5> Sort By Name");
    EXPECT_EQ(caller.screen.cell(10, 12).pc_attribute(), 0x0C) << "the key in bright red";
    EXPECT_EQ(caller.screen.cell(10, 15).pc_attribute(), 0x0A) << "the text in bright green";
    EXPECT_EQ(caller.screen.row_text(16).substr(43, 15), "<Q> Quit to BBS");
    EXPECT_EQ(caller.screen.row_text(22).substr(21, 21), "Pest List Command? > ");
    EXPECT_EQ(caller.screen.row_text(22).substr(2, 2), "( ");

    caller.types("q");
    ASSERT_TRUE(caller.sees("Quit to BBS? (Y/n) > "));
    caller.types("\r");
    EXPECT_TRUE(caller.sees("...... returning to The Hive")) << caller.screen.text();
    EXPECT_TRUE(caller.hung_up());
    EXPECT_EQ(visit.door.exit_code(), 0);
}

// The list a board had, changed by a caller allowed into Add/Edit, and
// the bulletins written when he quits.
TEST(TelnetVisit, ListOnDiskChangedAndExportedWhenTheCallerQuits) {
    DoorFolder folder({"drop_file_path=DOOR.SYS",
                       "editor_name_1=JOHN CALLER",
                       "edit_password=pest",
                       "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys());
    const std::string other = pest_record("MARY", "OTHER", "555-0003", "SOMEONE ELSE", "06/30/05");
    const std::string brown = pest_record("ANN", "BROWN", "555-0002", "JOHN CALLER", "12/01/91");
    folder.write("pest.dat",
                 pest_record("JOHN", "SMITH", "555-0001", "JOHN CALLER", "01/15/92") + other +
                     brown);
    TelnetVisit visit(folder);
    Caller& caller = visit.caller;

    ASSERT_TRUE(caller.sees("> to continue  ")) << caller.screen.text();
    caller.types(" ");
    ASSERT_TRUE(caller.sees("Pest List Command? > "));
    caller.types("4");
    ASSERT_TRUE(caller.sees("Enter Password: "));
    // Typed in lower case as configured; the door compares both upper-cased.
    caller.types("pest\r");
    ASSERT_TRUE(caller.sees("Add/Edit Command? > ")) << caller.screen.text();
    caller.types("3");
    ASSERT_TRUE(caller.sees("Enter Record # To Delete > "));
    caller.types("1\r");
    ASSERT_TRUE(caller.sees(" Deleting record ........>"));
    ASSERT_TRUE(caller.sees("Add/Edit Pest Users")) << caller.screen.text();
    caller.types("d");
    ASSERT_TRUE(caller.sees("Enter Record # To Delete > "));
    caller.types("1\r");
    EXPECT_TRUE(caller.sees("Delete only YOUR records !! ")) << caller.screen.text();
    ASSERT_TRUE(caller.sees("Add/Edit Pest Users"));
    caller.types("q");
    ASSERT_TRUE(caller.sees("M a i n   M e n u"));
    caller.types("Q");
    ASSERT_TRUE(caller.sees("Quit to BBS? (Y/n) > "));
    caller.types("y\r");
    EXPECT_TRUE(caller.hung_up());
    EXPECT_EQ(visit.door.exit_code(), 0);

    // Sorting before the bulletins does not reach pest.dat.
    EXPECT_EQ(folder.read("pest.dat"), other + brown);
    // By calendar date: 1991 before 2005.
    const std::string rows = "  1   " + padded("BROWN, ANN", 24) +
                             " 12/01/91   555-0002      N/A           N/A     \r\n" + "  2   " +
                             padded("OTHER, MARY", 24) +
                             " 06/30/05   555-0003      N/A           N/A     \r\n";
    std::string plain = folder.read("PESTBLT");
    ASSERT_GE(plain.size(), rows.size());
    EXPECT_EQ(plain.substr(plain.size() - rows.size()), rows) << plain;
    std::string graphic = folder.read("PESTBLTg");
    EXPECT_LT(graphic.find("\x1b[1;35;40mBROWN, ANN"), graphic.find("\x1b[1;35;40mOTHER, MARY"))
        << graphic;
}

// Every way a visit can end short of Quit: the process's exit code, what
// the caller saw last, and the files left as they were.
struct CutOff {
    const char* name;
    int minutes_left;
    std::function<void(Caller&)> visit;
    int exit_code;
    const char* caller_sees_last;  // "" when the caller has hung up himself
};

void PrintTo(const CutOff& run, std::ostream* out) { *out << run.name; }

class TelnetVisitCutOff : public testing::TestWithParam<CutOff> {};

TEST_P(TelnetVisitCutOff, EndsWithoutTouchingTheFiles) {
    const CutOff& run = GetParam();
    DoorFolder folder({"drop_file_path=DOOR.SYS", "editor_name_1=ALL", "bulletin_path=PESTBLT"});
    folder.write("DOOR.SYS", door_sys(1, run.minutes_left));
    const std::string list = pest_record("JOHN", "SMITH", "555-0001", "JOHN CALLER", "01/15/92");
    folder.write("pest.dat", list);
    TelnetVisit visit(folder);

    ASSERT_TRUE(visit.caller.sees("Press <")) << visit.caller.screen.text();
    run.visit(visit.caller);
    if (*run.caller_sees_last != '\0') {
        EXPECT_TRUE(visit.caller.sees(run.caller_sees_last)) << visit.caller.screen.text();
        EXPECT_TRUE(visit.caller.hung_up());
    }
    EXPECT_EQ(visit.door.exit_code(), run.exit_code) << visit.door.notices();
    // The board's log keeps only where the door waited: a visit is no failed start.
    const std::string& notices = visit.door.notices();
    EXPECT_EQ(notices.substr(notices.find('\n') + 1), "");
    EXPECT_EQ(folder.read("pest.dat"), list);
    EXPECT_FALSE(folder.has("PESTBLT"));
    EXPECT_FALSE(folder.has("PESTBLTg"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TelnetVisitCutOff,
    testing::Values(
        CutOff{"HangsUpAtTheMainPrompt",
               60,
               [](Caller& caller) {
                   caller.types(" ");
                   ASSERT_TRUE(caller.sees("Pest List Command? > "));
                   caller.hang_up();
               },
               1,
               ""},
        // Nobody answered the save question, so the half-typed record is not kept.
        CutOff{"HangsUpWhileAddingARecord",
               60,
               [](Caller& caller) {
                   caller.types(" ");
                   ASSERT_TRUE(caller.sees("Pest List Command? > "));
                   caller.types("4");
                   ASSERT_TRUE(caller.sees("Add/Edit Command? > "));
                   caller.types("1");
                   ASSERT_TRUE(caller.sees("Comment4"));
                   caller.types("BOB\rJONES\r");
                   ASSERT_TRUE(caller.sees("[JONES"));
                   caller.hang_up();
               },
               0,
               ""},
        // The drop file left no time: the title's wait ends at once.
        CutOff{"TimeUsedUpBeforeTheFirstKey", -1, [](Caller&) {}, 0, "System time expired msg"}),
    [](const testing::TestParamInfo<CutOff>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
