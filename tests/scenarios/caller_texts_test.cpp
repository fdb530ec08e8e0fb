// What reaches pest.dat, the screens and the bulletins of texts with control bytes: keys a terminal sends, a drop file's name, records already on disk.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// Offsets and widths of the fields in a 426-byte record.
constexpr int first_name = 0, last_name = 12, alias = 24, data_phone = 48, home_phone = 64;
constexpr int entered_by = 98, bbs_id = 124, comment_1 = 133;

// NUL ends and pads the texts; any other control byte was stored.
bool has_control_byte(const std::string& text) {
    for (char c : text)
        if ((uint8_t(c) < 0x20 && c != 0) || uint8_t(c) == 0x7F) return true;
    return false;
}

struct DropFileNameCase {
    const char* what;
    std::string name;   // as the drop file holds it, and pest.dat keeps it
    std::string shown;  // as the door shows it
};

void PrintTo(const DropFileNameCase& c, std::ostream* out) { *out << c.what; }

class CallerWithControlBytes : public ::testing::TestWithParam<DropFileNameCase> {};

// The caller adds a record typing cursor keys, function keys and DEL among
// the letters, then looks at it and quits.
TEST_P(CallerWithControlBytes, AddsARecordThatHoldsOnlyWhatWasTyped) {
    const DropFileNameCase& c = GetParam();
    BoardSetup board;
    board.editor_name_1 = "ALL";
    DoorVisit visit(c.name, board);
    visit.enter_main_menu().enter_add_edit_menu();
    visit.caller_types("1").wait_for_caller_text("Comment4");
    for (const char* entry : {"jo\x1b[Dhn",  // cursor left
                              "doxx\x7f\x7f"
                              "e",                      // DEL as Backspace
                              "\x1b[A",                 // cursor up alone
                              "555\x1bOP-1234\x1b[1~",  // F1 and Home
                              "",
                              "",
                              "\x1b[[A",  // the Linux console's F1
                              "floods\x1b[15~ it\x1b[1;5C",
                              "",
                              "",
                              ""})
        visit.caller_types(std::string(entry) + "\r");
    visit.wait_for_caller_text("Save Record? (Y/n) >  ").caller_types("\r");
    visit.wait_for_caller_text("Add/Edit Command? > ");
    visit.leave_add_edit_menu();
    std::string entered_by_row;
    bool status_line_names_him = false;
    visit.caller_types("3").wait_for_caller_text("Enter Record Number > ").caller_types("1\r");
    visit.wait_for_caller_text("> to continue...").then([&] {
        entered_by_row = visit.caller_screen().row_text(12);
        status_line_names_him = visit.local_row(24).find(c.shown) != std::string::npos;
    });
    visit.caller_types(" ").wait_for_caller_text("Pest List Command? > ");
    visit.quit();
    EXPECT_EQ(visit.run_door(), 0);

    std::string file = visit.read_file("PEST.DAT");
    ASSERT_EQ(file.size(), 426u);
    EXPECT_EQ(field_at(file, 0, first_name, 12), "JOHN");
    EXPECT_EQ(field_at(file, 0, last_name, 12), "DOE");
    EXPECT_EQ(field_at(file, 0, alias, 24), "N/A");
    EXPECT_EQ(field_at(file, 0, data_phone, 16), "555-1234");
    EXPECT_EQ(field_at(file, 0, home_phone, 16), "N/A");
    EXPECT_EQ(field_at(file, 0, bbs_id, 9), "N/A");
    EXPECT_EQ(field_at(file, 0, comment_1, 71), "FLOODS IT");
    EXPECT_EQ(field_at(file, 0, entered_by, 26), c.name);
    EXPECT_FALSE(has_control_byte(file.substr(0, entered_by) + file.substr(entered_by + 26, 417)))
        << "no typed field holds a control byte";
    EXPECT_EQ(entered_by_row.substr(39, 12 + c.shown.size()), "Entered By: " + c.shown);
    EXPECT_TRUE(status_line_names_him) << "the status line names him so too";
    EXPECT_EQ(visit.line().received().find("\x1b]"), std::string::npos);
}

const DropFileNameCase drop_file_name_cases[] = {
    {"clear screen", "EVIL\x1b[2JGUY", "EVIL?[2JGUY"},
    {"window title", "EVIL\x1b]0;OWNED\x07GUY", "EVIL?]0;OWNED?GUY"},
    {"plain", "MARY ROE", "MARY ROE"},
    {"tab", "MARY\tROE", "MARY?ROE"},
};

INSTANTIATE_TEST_SUITE_P(Names, CallerWithControlBytes, ::testing::ValuesIn(drop_file_name_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// A record that an older door stored with a caller's escape sequences: every
// view and both bulletins show the placeholder; the file keeps its bytes.
TEST(RecordWithControlBytes, IsShownAndExportedWithThePlaceholder) {
    DoorVisit visit;
    PestEntry entry;
    entry.first_name = "JO\x1b[2J";
    entry.last_name = "SMITH\x7f";
    entry.data_phone = "555\x1b]0;X\x07";
    entry.bbs_id = "B\x1b[5m";
    entry.comments[0] = "HI\x1b[2J\x1b[31mTHERE";
    entry.entered_by = "OLD\x1b[2J";
    visit.write_list({entry});
    const std::string on_disk = visit.read_file("PEST.DAT");
    visit.enter_main_menu();
    std::string full_view, condensed, single_view;
    visit.caller_types("1").wait_for_caller_text("More: ").then(
        [&] { full_view = visit.caller_text(); });
    visit.caller_types("\r").wait_for_caller_text("Pest List Command? > ");
    visit.caller_types("2").wait_for_caller_text("> to continue...").then([&] {
        condensed = visit.caller_text();
    });
    visit.caller_types(" ").wait_for_caller_text("Pest List Command? > ");
    visit.caller_types("3").wait_for_caller_text("Enter Record Number > ").caller_types("1\r");
    visit.wait_for_caller_text("> to continue...").then([&] { single_view = visit.caller_text(); });
    visit.caller_types(" ").wait_for_caller_text("Pest List Command? > ");
    visit.quit();
    EXPECT_EQ(visit.run_door(), 0);

    for (const std::string* view : {&full_view, &single_view}) {
        EXPECT_NE(view->find("User Name:  JO?[2J SMITH?"), std::string::npos) << *view;
        EXPECT_NE(view->find("Data Phone: 555?]0;X?"), std::string::npos) << *view;
        EXPECT_NE(view->find("Entered By: OLD?[2J"), std::string::npos) << *view;
        EXPECT_NE(view->find("HI?[2J?[31mTHERE"), std::string::npos) << *view;
    }
    EXPECT_NE(condensed.find("SMITH?, JO?[2J"), std::string::npos) << condensed;
    EXPECT_NE(condensed.find("555?]0;X?"), std::string::npos) << condensed;
    EXPECT_NE(condensed.find("B?[5m"), std::string::npos) << condensed;
    EXPECT_EQ(visit.line().received().find("\x1b]"), std::string::npos);
    EXPECT_EQ(visit.line().received().find("\x1b[31m"), std::string::npos);

    const std::string plain = visit.read_file("BLT\\PESTBLT");
    const std::string ansi = visit.read_file("BLT\\PESTBLTg");
    for (const std::string* bulletin : {&plain, &ansi}) {
        EXPECT_NE(bulletin->find("SMITH?, JO?[2J"), std::string::npos) << *bulletin;
        EXPECT_NE(bulletin->find("555?]0;X?"), std::string::npos) << *bulletin;
        EXPECT_NE(bulletin->find("B?[5m"), std::string::npos) << *bulletin;
        EXPECT_EQ(bulletin->find("\x1b]"), std::string::npos);
        EXPECT_EQ(bulletin->find('\x7f'), std::string::npos);
    }
    EXPECT_EQ(plain.find('\x1b'), std::string::npos) << "the plain bulletin holds no ESC at all";
    EXPECT_EQ(visit.read_file("PEST.DAT"), on_disk);
}

}  // namespace
}  // namespace pest_test
