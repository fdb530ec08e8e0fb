// A pest.dat not written by the door, every field filled to its edge without a NUL: each screen stays inside the fields.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace pest_test {
namespace {

// One record of 426 bytes in which no field ends with a NUL.
std::string unterminated_record(char fill) {
    std::string bytes(426, fill);
    bytes.replace(417, 9, "12/01/91X");  // a date, and its ninth byte no NUL either
    return bytes;
}

TEST(ForeignList, FieldsWithoutTheirNulAreShownAndExportedCutToTheirWidth) {
    DoorVisit visit("SYSOP ");
    visit.write_file("PEST.DAT", unterminated_record('A') + unterminated_record('B'));
    visit.enter_main_menu();
    std::string condensed_row;
    visit.caller_types("1NS\r").wait_for_caller_text("Pest List Command? > ");
    visit.caller_types("2").wait_for_caller_text("> to continue...").then([&] {
        condensed_row = visit.caller_screen().row_text(9);
    });
    visit.caller_types(" ").wait_for_caller_text("Pest List Command? > ");
    visit.caller_types("31\r").wait_for_caller_text("> to continue...");
    visit.caller_types(" 5").wait_for(seconds(2)).caller_types("6").wait_for(seconds(2));
    visit.caller_types("7d").wait_for(seconds(2));
    visit.enter_add_edit_menu();
    visit.caller_types("21\r").wait_for_caller_text("Enter Line to Edit (Q to Quit) >  ");
    visit.caller_types("QN\r").wait_for_caller_text("Enter Record to Edit (Q to Quit): >  ");
    visit.caller_types("Q\r").wait_for_caller_text("Add/Edit Command? > ");
    visit.leave_add_edit_menu().quit();
    EXPECT_EQ(visit.run_door(), 0);

    const std::string a11(11, 'A');
    // A 24-character name pushes the date two columns on.
    EXPECT_EQ(condensed_row.substr(0, 38), "  1   " + a11 + ", " + a11 + "12/01/91");
    const std::string plain = visit.read_file("BLT\\PESTBLT");
    const std::string row_1 = "  1   " + a11 + ", " + a11 + " 12/01/91   " + std::string(15, 'A') +
                              "  " + std::string(15, 'A') + "  " + std::string(8, 'A') + "\r\n";
    EXPECT_NE(plain.find(row_1), std::string::npos) << plain;
    // The untouched list is saved by nobody: pest.dat keeps its bytes.
    EXPECT_EQ(visit.read_file("PEST.DAT"), unterminated_record('A') + unterminated_record('B'));
}

}  // namespace
}  // namespace pest_test
