// Every screen of the door, byte for byte as it reaches the caller's line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_visit.h"

namespace pest_test {
namespace {

using namespace std::string_literals;

// The door's colour numbers as its console sends them to an ANSI caller.
const char* const colour_sequences[18] = {
    "\x1b[0m",
    "\x1b[34;40m",
    "\x1b[0;32m",
    "\x1b[0;36m",
    "\x1b[0;31m",
    "\x1b[0;35m",
    "\x1b[0;33m",
    "\x1b[0;37m",
    "\x1b[1;30m",
    "\x1b[1;34m",
    "\x1b[1;32m",
    "\x1b[1;36m",
    "\x1b[1;31m",
    "\x1b[1;35m",
    "\x1b[1;33m",
    "\x1b[1;37m",
    "\x1b[0;30;47m",
    "\x1b[0;31;47m",
};

// Takes 0 to 17 with no check; any other number reads past the table. It returns a std::string so
// that the chains below can join it to plain literals with +, which two literals alone would not
// allow. For instance, colour(12) gives ESC [1;31m, the bright red of the warnings.
std::string colour(int n) { return colour_sequences[n]; }
// The row comes first and both count from 1, without padding: at(8, 3) gives ESC [8;3H. The
// comparison is on bytes, so ESC [08;03H would fail although a terminal treats it the same.
std::string at(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
// Needs n of zero or more: a negative number becomes a huge size_t and the string constructor
// throws.
std::string blanks(int n) { return std::string(size_t(n), ' '); }
// The line carries one byte for each character. A dash written as UTF-8 in the source would be
// three bytes, so the byte is given by its number.
std::string rule(int n) { return std::string(size_t(n), '\xC4'); }  // code page 437's ─
// This is the erase sequence alone, with no cursor move in it. Where the door moves the cursor
// after clearing, the expected text has to write the move out, as add_edit_menu does with at(12,
// 26).
const std::string cls = "\x1b[2J";
// Erases from the cursor to the end of the row and leaves the cursor in place. This also takes
// away a right bracket standing further along, which is why the cases for over-long input expect
// "]" to be drawn again straight after it.
const std::string clreol = "\x1b[K";
// The caller's screen scrolls on rows 1 to 23, as the local window does,
// until the run ends; the cursor stays where it was then.
const std::string caller_window = "\x1b[1;23r";
// Saves the cursor, resets the scroll region, then restores the cursor; the save and restore are
// needed because resetting the region moves the cursor home. The literal is cut after each \x1b
// that a digit follows, since a hex escape takes in every hex digit after it and "\x1b7" would be
// read as one escape.
const std::string whole_screen = "\x1b"
                                 "7\x1b[r\x1b"
                                 "8";

// Becomes record 1 of the list. Its entered_by is the default caller's name, so the cases may edit
// and delete it, and its filled fields give the views something to show in each position. The
// texts recur literally in the expected screens, and some paddings depend on their length, so a
// change here has to be made there too.
PestEntry sample_entry() {
    PestEntry e;
    e.first_name = "BART";
    e.last_name = "SIMPSON";
    e.alias = "EL BARTO";
    e.data_phone = "555-0101";
    e.home_phone = "555-0102";
    e.dl_number = "DL-7";
    e.bbs_id = "HIVE";
    e.entered_by = "JOHN DOE";
    e.entry_date = "03/05/92";
    e.comments[0] = "FLOODS THE BOARD";
    e.comments[1] = "";
    e.comments[2] = "UPLOADS JUNK";
    e.comments[3] = "LAST LINE";
    return e;
}

// Becomes record 2, entered by someone other than the default caller, so choosing 2 brings the
// "only YOUR records" refusals. The phones and the BBS id are left at their defaults, which
// condensed_list expects as N/A. MUNTZ would come before SIMPSON by name, so that case also pins
// the list being shown in file order.
PestEntry other_callers_entry() {
    PestEntry e;
    e.first_name = "NELSON";
    e.last_name = "MUNTZ";
    e.entered_by = "MARY ROE";
    e.entry_date = "04/01/93";
    return e;
}

// Keys typed, then the bytes the line must end with before the next keys.
struct Step {
    // These go to the door as one burst, so a step may hold a choice together with its Enter, as
    // "1\r" does.
    std::string keys;
    // Has to be the very end of what was received, not just somewhere in it, because prompts and
    // cursor moves recur during a visit. Choose an ending that differs from that of the step
    // before; otherwise the wait could be met before the door has answered these keys.
    std::string ends_with;
};

// One visit and the bytes it must produce. The steps in before bring the door to the right place
// unchecked, then keys are typed, and what arrives from that moment on is compared with expected.
// The cases use designated initialisers, which must follow the order of declaration, so moving a
// member here breaks the table.
struct ScreenCase {
    // Also becomes the test's name, so it must be unique and hold only letters, digits and
    // underscores. The test body compares it with "closing" to know that the run ends by itself;
    // renaming that case means changing the body as well.
    std::string name;
    std::vector<Step> before = {};  // from the main menu's prompt (or the title)
    // When empty, nothing is typed and the check covers the line from its first byte, as for the
    // title. Otherwise the door's echo of these keys is part of the bytes checked: edit_fields
    // types "1\r" and expects a leading "1".
    std::string keys;               // the keys that bring the bytes checked
    // Holds redundant bytes on purpose of the comparison, such as the two colour(15) in a row in
    // add_edit_menu. They are what the line must carry, so they can't be tidied away even where
    // the screen would look the same.
    std::string expected;
    // Cuts the received bytes to the length of expected before comparing. It suits messages after
    // which the door goes on by itself; without it, whatever follows the message would count as a
    // difference.
    bool prefix_only = false;  // more follows that is not checked here
    // Starts the case at the title prompt instead of in the main menu. The main_menu case needs
    // this because its own key, a space at the title, brings the bytes it checks; entering the
    // menu beforehand would put them before the mark.
    bool at_title = false;
    // The default is the name the test gives the board as its editor. Another name, such as MARY
    // ROE in access_refused, is turned away from the Add/Edit menu.
    std::string caller = "JOHN DOE";
    // Passed to the board as its edit password. In wrong_password it makes command 4 ask first, so
    // the keys there hold the command, the wrong answer and Enter in one go: "4ab\r".
    std::string password = "";
    // A case that sets this must also quit the door in its keys, because the test then waits for
    // the run to end by itself and doesn't drop the carrier.
    bool no_bulletins = false;  // neither bulletin can be written
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScreenCase. Without it, a failure would print the parameter as a dump of its raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// Typed at the main menu, and the start of each longer path below. It reaches this prompt only for
// a caller the board accepts as an editor and when no password is asked.
const Step into_add_edit{"4", "Add/Edit Command? > "};
// Follows into_add_edit. The ending is the cursor move to the first-name field, the last thing the
// form sends before it waits for typing.
const Step into_add{"1", "\x1b[10;24H"};
// Follows into_add_edit. The prompt ends in two spaces, and both count, since the ending is
// compared byte for byte.
const Step into_edit{"2", "Enter Record to Edit (Q to Quit): >  "};
// Follows into_edit and opens record 1, the caller's own. The erase sequence is the tail of the
// "Enter Line to Edit" prompt, so seeing it last means that the record's fields have been drawn
// and the door is ready for a letter.
const Step edit_first{"1\r", "\x1b[K"};

// Builds the path through the add form: both names typed, then Enter alone in as many of the next
// fields as asked. With 0 the cursor waits in the alias on row 12; with 5 it has passed alias,
// data phone, home phone, D/L number and BBS ID and waits in the first comment on row 18. More
// than 5 won't work, because the loop would expect row 18 again while the form moves on to row 19.
std::vector<Step> add_steps(const std::string& first, const std::string& last,
                            int optional_fields) {
    // Each step waits for the cursor move to the field after the one just typed, so a step can't
    // run ahead of the form. The case of the letters is free: "bart" and "simpson" still bring the
    // duplicate question for BART SIMPSON.
    std::vector<Step> steps = {
        into_add_edit, into_add, {first + "\r", "\x1b[11;24H"}, {last + "\r", "\x1b[12;24H"}};
    for (int i = 0; i < optional_fields; ++i) {
        // Leaving field i puts the cursor on row 13 + i: 13 after the alias, up to 16 after the
        // D/L number. Leaving the fifth, i = 4, breaks the pattern, because the comments start on
        // row 18 and at column 10 instead of 24.
        steps.push_back({"\r", i < 4 ? "\x1b[" + std::to_string(13 + i) + ";24H" : "\x1b[18;10H"});
    }
    return steps;
}

// Each screen's bytes as the caller's line must carry them, written out in
// colour numbers, rows, columns and texts.
std::vector<ScreenCase> screen_cases() {
    // The cases for over-long input type one character more than fits between the brackets. The
    // first name has brackets at columns 23 and 35, so columns 24 to 34 hold 11 characters and the
    // case types 12. In the same way the alias holds 23 and gets 24, the home phone 12 and gets
    // 13, a comment 70 and gets 71. A string that starts with two literals needs the s suffix on
    // the first, as in "1"s, for + to work.
    return {
        ScreenCase{.name = "title",
                   .keys = "",
                   .expected = "\r\n"s + caller_window + colour(15) + cls + colour(12) + "\n\r" +
                               blanks(22) + "\x1b[46m" + "\x1b[1;33;41m" + "  Z A R E V" +
                               blanks(4) + "S O F T W A R E " + "\x1b[0m" + colour(3) + "\n\n\r" +
                               blanks(33) + "Presents\n\n\n\r" + colour(15) + blanks(19) + "T" +
                               colour(5) + " h" + colour(10) + " e   " + colour(11) + " P" +
                               colour(12) + " e" + colour(13) + " s" + colour(14) + " t   " +
                               colour(15) + " L" + colour(5) + " i" + colour(10) + " s" +
                               colour(11) + " t  " + colour(12) + " D" + colour(13) + " o" +
                               colour(14) + " o" + colour(15) + " r\n\r" + colour(15) + blanks(19) +
                               rule(37) + "\n\n\r" + colour(4) + blanks(32) + "VERSION  1.4\n\r" +
                               colour(2) + blanks(32) + "< 11/29/91 >\n\n\r\r\n" + colour(11) +
                               at(22, 27) + "Press <" + colour(12) + "\x1b[5m" + "any key" +
                               "\x1b[0m" + colour(11) + "> to continue  ",
                   .at_title = true},
        ScreenCase{.name = "main_menu",
                   .keys = " ",
                   .expected =
                       colour(15) + cls + colour(12) + "\n\n\n\r" + blanks(20) +
                       "T h e   P e s t   L i s t   D o o r" + colour(15) + "\n\r" + blanks(20) +
                       rule(35) + colour(9) + "\n\n\r" + blanks(29) + "M a i n   M e n u" +
                       colour(15) + "\n\r" + blanks(29) + rule(17) + colour(10) + "\n\n\r" +
                       blanks(10) + "<" + colour(12) + "1" + colour(10) + "> View All 'Pests'" +
                       blanks(13) + "<" + colour(12) + "5" + colour(10) + "> Sort By Name" +
                       colour(10) + "\n\n\r" + blanks(10) + "<" + colour(12) + "2" + colour(10) +
                       "> View Condensed List" + blanks(10) + "<" + colour(12) + "6" + colour(10) +
                       "> Sort By Phone No." + colour(10) + "\n\n\r" + blanks(10) + "<" +
                       colour(12) + "3" + colour(10) + "> View Single Record" + blanks(11) + "<" +
                       colour(12) + "7" + colour(10) + "> Sort By Date Entered" + colour(10) +
                       "\n\n\r" + blanks(10) + "<" + colour(12) + "4" + colour(10) +
                       "> Add/Edit Record(s)" + blanks(11) + "<" + colour(12) + "Q" + colour(10) +
                       "> Quit to BBS" + at(22, 3) + colour(10) + "( " + colour(15) + "0" +
                       colour(10) + " used, " + colour(15) + "60" + colour(10) + " left)" +
                       colour(14) + at(22, 22) + clreol + "Pest List Command? > ",
                   .at_title = true},
        ScreenCase{.name = "add_edit_menu",
                   .keys = "4",
                   .expected = cls + at(12, 26) + colour(15) + colour(15) + cls + colour(12) +
                               "\n\n\n\r" + blanks(20) + "T h e   P e s t   L i s t   D o o r" +
                               colour(15) + "\n\r" + blanks(20) + rule(35) + colour(9) + "\n\n\r" +
                               blanks(28) + "Add/Edit Pest Users" + colour(15) + "\n\r" +
                               blanks(28) + rule(19) + colour(12) + "\n\n\r" + blanks(28) + "<1> " +
                               colour(10) + "Add New Record" + colour(12) + "\n\n\r" + blanks(28) +
                               "<2> " + colour(10) + "Edit Record" + colour(12) + "\n\n\r" +
                               blanks(28) + "<3> " + colour(10) + "Delete Record" + colour(12) +
                               "\n\n\r" + blanks(28) + "<4> " + colour(10) + "List Users" +
                               colour(12) + "\n\n\r" + blanks(28) + "<Q> " + colour(10) +
                               "Quit to Main Menu" + at(22, 3) + colour(10) + "( " + colour(15) +
                               "0" + colour(10) + " used, " + colour(15) + "60" + colour(10) +
                               " left)" + at(22, 22) + "Add/Edit Command? > "},
        ScreenCase{
            .name = "add_form",
            .before = {into_add_edit},
            .keys = "1",
            .expected =
                cls + colour(10) + "\n\n\n\r" + blanks(20) + "T h e   P e s t   L i s t   D o o r" +
                colour(15) + "\n\r" + blanks(20) + rule(35) + colour(12) + "\n\n\r" + blanks(28) +
                "Add A New Pest User" + colour(15) + "\n\r" + blanks(28) + rule(19) + colour(10) +
                "\n\n\rEnter FIRST name:" + blanks(6) +
                "\n\rEnter LAST name:   \n\rEnter Known Alias: \n\rEnter Data Phone:  \n\rEnter "
                "Home Phone:  \n\rEnter D/L  Number: \n\rEnter BBS ID:" +
                blanks(6) + "\n\n\rComment1" + colour(12) + at(18, 9) + "[" + at(18, 80) + "]" +
                colour(10) + "Comment2" + colour(12) + at(19, 9) + "[" + at(19, 80) + "]" +
                colour(10) + "Comment3" + colour(12) + at(20, 9) + "[" + at(20, 80) + "]" +
                colour(10) + "Comment4" + colour(12) + at(21, 9) + "[" + at(21, 80) + "]" +
                colour(12) + at(10, 23) + "[" + at(10, 35) + "]" + colour(15) + at(10, 24)},
        ScreenCase{.name = "add_first_name_too_long",
                   .before = {into_add_edit, into_add},
                   .keys = "abcdefghijkl\r",
                   .expected = "abcdefghijkl\a"s + at(10, 38) + colour(12) +
                               "DO NOT EXCEED RED BRACKETS !!! " + at(10, 24) + clreol +
                               at(10, 35) + "]" + colour(15) + at(10, 24)},
        ScreenCase{.name = "add_alias_too_long",
                   .before = add_steps("A", "B", 0),
                   .keys = std::string(24, 'X') + "\r",
                   .expected = "XXXXXXXXXXXXXXXXXXXXXXXX\a"s + at(12, 49) + colour(12) +
                               "DO NOT EXCEED RED BRACKETS !!! \b \b\b \b\b \b\b \b\b \b\b \b\b "
                               "\b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b "
                               "\b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b" +
                               at(12, 24) + clreol + at(12, 47) + "]" + colour(15) + at(12, 24)},
        ScreenCase{
            .name = "add_comment_too_long",
            .before = add_steps("A", "B", 5),
            .keys = std::string(71, 'C') + "\r",
            .expected =
                "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC\a"s +
                at(18, 10) + colour(12) + "DO NOT EXCEED RED BRACKETS !!! " + clreol +
                "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b "
                "\b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b" +
                at(18, 80) + "]" + colour(15) + at(18, 10)},
        ScreenCase{.name = "add_save_and_duplicate_questions",
                   .before = add_steps("bart", "simpson", 5),
                   .keys = "\r\r\r\r\r",
                   .expected = at(19, 10) + at(20, 10) + at(21, 10) + colour(14) + at(23, 1) +
                               "Save Record? (Y/n) >  " + colour(12) + at(23, 1) +
                               "Name Duplicates an Existing Record... Add Record? (y/N) > "},
        ScreenCase{.name = "edit_form",
                   .before = {into_add_edit},
                   .keys = "2",
                   .expected =
                       colour(15) + cls + colour(12) + "\n\n\n\r" + blanks(20) +
                       "T h e   P e s t   L i s t   D o o r" + colour(15) + "\n\r" + blanks(20) +
                       rule(35) + colour(9) + "\n\n\r" + blanks(27) + "Edit A New Pest User" +
                       colour(15) + "\n\r" + blanks(27) + rule(20) + colour(10) + "\n\n\r<" +
                       colour(12) + "F" + colour(10) + ">  FIRST name:" + blanks(6) + colour(10) +
                       "\n\r<" + colour(12) + "L" + colour(10) + ">  LAST name:   " + colour(10) +
                       "\n\r<" + colour(12) + "A" + colour(10) + ">  Known Alias: " + colour(10) +
                       "\n\r<" + colour(12) + "D" + colour(10) + ">  Data Phone:  " + colour(10) +
                       "\n\r<" + colour(12) + "H" + colour(10) + ">  Home Phone:  " + colour(10) +
                       "\n\r<" + colour(12) + "N" + colour(10) + ">  D/L  Number: " + colour(10) +
                       "\n\r<" + colour(12) + "B" + colour(10) + ">  BBS ID:" + blanks(6) +
                       colour(10) + "\n\n\r<" + colour(12) + "1" + colour(10) + "> Cmt1" +
                       colour(12) + at(18, 9) + "[" + at(18, 80) + "]" + colour(10) + "<" +
                       colour(12) + "2" + colour(10) + "> Cmt2" + colour(12) + at(19, 9) + "[" +
                       at(19, 80) + "]" + colour(10) + "<" + colour(12) + "3" + colour(10) +
                       "> Cmt3" + colour(12) + at(20, 9) + "[" + at(20, 80) + "]" + colour(10) +
                       "<" + colour(12) + "4" + colour(10) + "> Cmt4" + colour(12) + at(21, 9) +
                       "[" + at(21, 80) + "]" + colour(2) + at(23, 1) +
                       "Enter Record to Edit (Q to Quit): >  "},
        ScreenCase{.name = "edit_fields",
                   .before = {into_add_edit, into_edit},
                   .keys = "1\r",
                   .expected =
                       "1"s + colour(12) + at(10, 23) + "[" + at(10, 35) + "]" + colour(15) +
                       at(10, 24) + "BART" + colour(12) + at(11, 23) + "[" + at(11, 35) + "]" +
                       colour(15) + at(11, 24) + "SIMPSON" + colour(12) + at(12, 23) + "[" +
                       at(12, 47) + "]" + colour(15) + at(12, 24) + "EL BARTO" + colour(12) +
                       at(13, 23) + "[" + at(13, 36) + "]" + colour(15) + at(13, 24) + "555-0101" +
                       colour(12) + at(14, 23) + "[" + at(14, 36) + "]" + colour(15) + at(14, 24) +
                       "555-0102" + colour(12) + at(15, 23) + "[" + at(15, 41) + "]" + colour(15) +
                       at(15, 24) + "DL-7" + colour(12) + at(16, 23) + "[" + at(16, 32) + "]" +
                       colour(15) + at(16, 24) + "HIVE" + at(18, 10) + "FLOODS THE BOARD" +
                       at(19, 10) + at(20, 10) + "UPLOADS JUNK" + at(21, 10) + "LAST LINE" +
                       colour(9) + at(23, 1) + "Enter Line to Edit (Q to Quit) >  " + clreol},
        ScreenCase{.name = "edit_home_phone_too_long",
                   .before = {into_add_edit, into_edit, edit_first},
                   .keys = "h" + std::string(13, '5') + "\r",
                   .expected = colour(15) + at(14, 24) + "5555555555555\a" + at(14, 38) +
                               colour(12) + "DO NOT EXCEED RED BRACKETS !!! " + at(14, 24) +
                               clreol + at(14, 36) + "]" + colour(15) + at(14, 24)},
        ScreenCase{.name = "edit_not_a_key",
                   .before = {into_add_edit, into_edit, edit_first},
                   .keys = "x",
                   .expected = colour(15) + colour(12) + " Enter only above selections ",
                   .prefix_only = true},
        ScreenCase{.name = "edit_save_question",
                   .before = {into_add_edit, into_edit, edit_first},
                   .keys = "q",
                   .expected =
                       colour(15) + at(23, 1) + colour(14) + "Save Record? (Y/n) >  " + clreol},
        ScreenCase{.name = "edit_no_such_record",
                   .before = {into_add_edit, into_edit},
                   .keys = "9\r",
                   .expected = "9"s + colour(12) + "  Record doesn't exist...   ",
                   .prefix_only = true},
        ScreenCase{.name = "edit_not_yours",
                   .before = {into_add_edit, into_edit},
                   .keys = "2\r",
                   .expected = "2\b \b"s + colour(12) + "Edit only YOUR records !! ",
                   .prefix_only = true},
        ScreenCase{.name = "delete_no_such_record",
                   .before = {into_add_edit},
                   .keys = "39\r",
                   .expected = colour(15) + at(22, 22) + "Enter Record # To Delete > 9" +
                               at(22, 22) + colour(12) + "  Record doesn't exist..." + blanks(7),
                   .prefix_only = true},
        ScreenCase{.name = "delete_not_yours",
                   .before = {into_add_edit},
                   .keys = "32\r",
                   .expected = colour(15) + at(22, 22) + "Enter Record # To Delete > 2\b \b" +
                               colour(12) + "Delete only YOUR records !! ",
                   .prefix_only = true},
        ScreenCase{.name = "delete_own",
                   .before = {into_add_edit},
                   .keys = "31\r",
                   .expected = colour(15) + at(22, 22) + "Enter Record # To Delete > 1" +
                               colour(12) + at(22, 22) + " Deleting record ........>",
                   .prefix_only = true},
        ScreenCase{
            .name = "full_view",
            .keys = "1",
            .expected =
                colour(15) + cls + colour(12) + "\n\n\n\r" + blanks(20) +
                "T h e   P e s t   L i s t   D o o r" + colour(15) + "\n\r" + blanks(20) +
                rule(35) + colour(10) + at(8, 3) + "Record No.  " + colour(15) + "1" + colour(10) +
                " of " + colour(15) + "2" + colour(10) + at(8, 40) + "Entry Date: " + colour(15) +
                "03/05/92" + colour(10) + at(10, 3) + "User Name:  " + colour(15) + "BART SIMPSON" +
                colour(10) + at(10, 40) + "Alias Name: " + colour(15) + "EL BARTO" + colour(10) +
                at(11, 3) + "Data Phone: " + colour(15) + "555-0101" + colour(10) + at(11, 40) +
                "Home Phone: " + colour(15) + "555-0102" + colour(10) + at(12, 3) +
                "D/L Number: " + colour(15) + "DL-7" + colour(10) + at(12, 40) +
                "Entered By: " + colour(15) + "JOHN DOE" + colour(10) + at(14, 3) + "Comments" +
                colour(15) + at(15, 3) + rule(69) + colour(14) + at(16, 3) + "FLOODS THE BOARD" +
                at(17, 3) + at(18, 3) + "UPLOADS JUNK" + at(19, 3) + "LAST LINE" + colour(15) +
                at(20, 3) + rule(69) + at(22, 1) + colour(14) + "More: " + colour(10) +
                " (Enter) or (Y)es, (N)o, (NS)nonstop? " + colour(15)},
        ScreenCase{
            .name = "single_view",
            .keys = "31\r",
            .expected =
                colour(15) + at(22, 22) + "Enter Record Number > 1" + colour(15) + cls +
                colour(12) + "\n\n\n\r" + blanks(20) + "T h e   P e s t   L i s t   D o o r" +
                colour(15) + "\n\r" + blanks(20) + rule(35) + colour(10) + at(8, 3) +
                "Record No.  " + colour(15) + "1" + colour(10) + at(8, 40) + "Entry Date: " +
                colour(15) + "03/05/92" + colour(10) + at(10, 3) + "User Name:  " + colour(15) +
                "BART SIMPSON" + colour(10) + at(10, 40) + "Alias Name: " + colour(15) +
                "EL BARTO" + colour(10) + at(11, 3) + "Data Phone: " + colour(15) + "555-0101" +
                colour(10) + at(11, 40) + "Home Phone: " + colour(15) + "555-0102" + colour(10) +
                at(12, 3) + "D/L Number: " + colour(15) + "DL-7" + colour(10) + at(12, 40) +
                "Entered By: " + colour(15) + "JOHN DOE" + colour(10) + at(14, 3) + "Comments" +
                colour(15) + at(15, 3) + rule(69) + colour(14) + at(16, 3) + "FLOODS THE BOARD" +
                at(17, 3) + at(18, 3) + "UPLOADS JUNK" + at(19, 3) + "LAST LINE" + colour(15) +
                at(20, 3) + rule(69) + colour(11) + at(22, 26) + "Press <" + colour(12) +
                "\x1b[5m" + "any key" + "\x1b[0m" + colour(11) + "> to continue..."},
        ScreenCase{.name = "condensed_list",
                   .keys = "2",
                   .expected = colour(15) + cls + colour(12) + "\n\n\n\r" + blanks(20) +
                               "T h e   P e s t   L i s t   D o o r" + colour(15) + "\n\r" +
                               blanks(20) + rule(35) + "\n\n\r" + colour(10) + " NO.  NAME" +
                               blanks(18) + "DATE" + blanks(6) + "DATA PHONE" + blanks(4) +
                               "HOME PHONE" + blanks(5) + "BBS ID\n\r" + colour(15) + rule(76) +
                               "\r\n" + colour(6) + "  1   " + colour(13) + "SIMPSON, BART" +
                               blanks(9) + colour(4) + "03/05/92 " + colour(2) + " 555-0101" +
                               blanks(4) + colour(3) + "  555-0102" + blanks(4) + colour(9) +
                               "   HIVE" + blanks(4) + "\r\n" + colour(6) + "  2   " + colour(13) +
                               "MUNTZ, NELSON" + blanks(9) + colour(4) + "04/01/93 " + colour(2) +
                               " N/A" + blanks(9) + colour(3) + "  N/A" + blanks(9) + colour(9) +
                               "   N/A" + blanks(5) + "\r\n\r\n" + colour(11) + at(23, 26) +
                               "Press <" + colour(12) + "\x1b[5m" + "any key" + "\x1b[0m" +
                               colour(11) + "> to continue..."},
        ScreenCase{.name = "sort_by_name",
                   .keys = "5",
                   .expected = colour(12) + at(22, 22) + " Sorting By Name .....   " + at(22, 3) +
                               colour(10) + "( " + colour(15) + "0" + colour(10) + " used, " +
                               colour(15) + "60" + colour(10) + " left)" + colour(14) + at(22, 22) +
                               clreol + "Pest List Command? > "},
        ScreenCase{.name = "sort_by_phone",
                   .keys = "6",
                   .expected = colour(12) + at(22, 22) + " Sorting By Data Phone No. ....." +
                               at(22, 3) + colour(10) + "( " + colour(15) + "0" + colour(10) +
                               " used, " + colour(15) + "60" + colour(10) + " left)" + colour(14) +
                               at(22, 22) + clreol + "Pest List Command? > "},
        ScreenCase{.name = "sort_by_date_question",
                   .keys = "7",
                   .expected = at(22, 22) + colour(15) + "<" + colour(12) + "A" + colour(15) +
                               ">scending or <" + colour(12) + "D" + colour(15) + ">scending? > "},
        ScreenCase{.name = "sort_by_date",
                   .keys = "7a",
                   .expected = at(22, 22) + colour(15) + "<" + colour(12) + "A" + colour(15) +
                               ">scending or <" + colour(12) + "D" + colour(15) + ">scending? > " +
                               colour(12) + at(22, 22) + " Sorting By Date......" + blanks(7) +
                               at(22, 3) + colour(10) + "( " + colour(15) + "0" + colour(10) +
                               " used, " + colour(15) + "60" + colour(10) + " left)" + colour(14) +
                               at(22, 22) + clreol + "Pest List Command? > "},
        ScreenCase{.name = "not_a_command",
                   .keys = "x",
                   .expected = colour(12) + " Enter only from above list !! " + at(22, 3) +
                               colour(10) + "( " + colour(15) + "0" + colour(10) + " used, " +
                               colour(15) + "60" + colour(10) + " left)" + colour(14) + at(22, 22) +
                               clreol + "Pest List Command? > "},
        ScreenCase{.name = "quit_refused",
                   .keys = "Qn\r",
                   .expected = colour(15) + at(22, 22) + "Quit to BBS? (Y/n) > n" + at(22, 3) +
                               colour(10) + "( " + colour(15) + "0" + colour(10) + " used, " +
                               colour(15) + "60" + colour(10) + " left)" + colour(14) + at(22, 22) +
                               clreol + "Pest List Command? > "},
        ScreenCase{.name = "closing",
                   .keys = "Q\r",
                   .expected = colour(15) + at(22, 22) + "Quit to BBS? (Y/n) > " + cls +
                               "\n\r\n\r\n\r\n\r" + colour(11) + blanks(18) +
                               "Thank You for using" + colour(12) +
                               " The Pest List Door\n\r\n\r\r\n" + colour(11) + blanks(19) +
                               "...... returning to " + colour(12) + "The Hive\r\n\r\n" +
                               colour(7) + " " + whole_screen},
        ScreenCase{.name = "bulletins_not_written",
                   .keys = "Q\r",
                   .expected = colour(15) + at(22, 22) + "Quit to BBS? (Y/n) > " + cls +
                               colour(12) + "\n\n\n\n\n\n\r" + blanks(25) +
                               "Can't open bulletin \n\n\r" + blanks(23) +
                               "Notify Sysop of failure" + cls + colour(12) + "\n\r\n\r\n\r\n\r" +
                               blanks(19) + "Can't open GRAPHIC bulletin \n\r" + blanks(23) +
                               "Notify Sysop of failure" + cls,
                   .prefix_only = true,
                   .no_bulletins = true},
        ScreenCase{.name = "access_refused",
                   .keys = "4",
                   .expected = colour(12) + at(22, 22) + "\x1b[5m" +
                               " Sorry, insufficient security!" + blanks(5) + "\x1b[0m",
                   .prefix_only = true,
                   .caller = "MARY ROE"},
        ScreenCase{.name = "wrong_password",
                   .keys = "4ab\r",
                   .expected = cls + at(12, 26) + colour(15) + "Enter Password: **********" +
                               at(12, 42) + colour(12) + "**" + at(15, 27) + colour(12) +
                               "SORRY, WRONG PASSWORD !!",
                   .prefix_only = true,
                   .password = "HIVE"},
    };
}

// Keeps no state of its own and only hands the test its case. Each case builds its own DoorVisit
// in the test body, so no list or screen carries over from one to the next.
class ScreenBytes : public ::testing::TestWithParam<ScreenCase> {};

// Where the two texts first differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
    // Stops at the first unequal byte or at the end of the shorter text. If one text is merely cut
    // short, i is therefore its length, and that side of the message ends there.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    // Renders at most 40 bytes from the given place, with control and high bytes spelled out so
    // that a failure message can't move the cursor or recolour the reader's own terminal. Escape
    // gets a short form: colour(12) shows as \e[1;31m. A start at or beyond the end gives an empty
    // text.
    auto show = [](const std::string& s, size_t from) {
        std::string out;
        for (size_t k = from; k < s.size() && k < from + 40; ++k) {
            // Where char is signed, a byte above 127 such as the one in rule() would be negative;
            // the cast keeps it in 0 to 255 for the range tests and the number printed.
            unsigned char c = static_cast<unsigned char>(s[k]);
            out += c == 27             ? std::string("\\e")
                   : c < 32 || c > 126 ? "\\x" + std::to_string(c)
                                       : std::string(1, char(c));
        }
        return out;
    };
    // Starts 20 bytes early to show what led up to the difference. The test is needed because i is
    // unsigned and i - 20 would wrap round for small values. A difference at byte 95 shows bytes
    // 75 to 114 of both texts; one at byte 7 shows them from 0.
    size_t from = i < 20 ? 0 : i - 20;
    return "first difference at byte " + std::to_string(i) + "\n got: " + show(got, from) +
           "\nwant: " + show(want, from);
}

// Cells above the status line where the caller's screen and the PC's differ
// in character or colour, as "row:column" list.
std::string differing_cells(Scenario& visit) {
    // Reads both screens as they stand at the moment of the call, so the caller has to choose a
    // point in the visit where the door has finished drawing.
    const CallerTerminal& caller = visit.caller_screen();
    std::string out;
    // Row 24 is left out because it holds the local status line, which the caller's screen doesn't
    // have to match.
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const CallerCell cell = caller.cell(row, column);
            // Two spaces count as equal whatever their attributes, because colour changes and
            // erasing can leave different attributes under empty cells. Any other cell must agree
            // in both character and attribute.
            const bool blank = cell.character == ' ' && visit.local_char(row, column) == ' ';
            if (cell.character != visit.local_char(row, column) ||
                (!blank && cell.pc_attribute() != visit.local_attr(row, column))) {
                // A difference at row 3, column 17 adds "3:17 ". An empty result means that the
                // screens agree, which is what the test expects.
                out += std::to_string(row) + ":" + std::to_string(column) + " ";
            }
        }
    }
    return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
    // The length test has to come first: with a tail longer than the text, the subtraction would
    // wrap round and compare() would throw. An empty tail matches any text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The calls on visit up to run_door() only line up a script; run_door() then runs the door and
// plays it. The lambdas therefore run later than the lines around them, and the locals they
// capture by reference have to live until run_door() returns.
TEST_P(ScreenBytes, SendsTheScreenByteForByte) {
    const ScreenCase& c = GetParam();
    BoardSetup board;
    // An editor, not the sysop: he changes only his own records.
    board.sysop_name = "THE SYSOP";
    // Matches the default caller, which opens the Add/Edit menu to him. He stays bound to his own
    // records, and the edit_not_yours and delete_not_yours cases rely on that.
    board.editor_name_1 = "JOHN DOE";
    board.edit_password = c.password;
    if (c.no_bulletins) {
        board.bulletin_path = "";  // no name; the ANSI one is "g", made a folder below
    }
    DoorVisit visit(c.caller, board);
    if (c.no_bulletins) {
        // A folder in the place of the file makes opening it for writing fail. It can only be set
        // up once the visit exists, while the board's settings above must be complete before the
        // visit is built from them.
        block_file(visit, "g");
    }
    // The order gives the record numbers that the cases type: 1 is the caller's own, 2 is another
    // caller's, and 9 doesn't exist.
    visit.write_list({sample_entry(), other_callers_entry()});
    // Counts the bytes received before the checked keys. It stays 0 when the case types none, so
    // the title is compared from the first byte sent.
    size_t mark = 0;
    std::string got;
    // Stays empty in the cases that end the run themselves, so the two screens are compared only
    // in the others.
    std::string screens_differ;
    if (c.at_title) {
        visit.wait_for_caller_text("> to continue  ");
    } else {
        visit.enter_main_menu();
    }
    // The reference matters: the lambda below keeps it until the script is played, and it points
    // at the element inside the case, which outlives the loop. A copy made for each turn would be
    // gone by then.
    for (const Step& step : c.before) {
        visit.caller_types(step.keys).wait_until(
            "the line to end with the step's bytes",
            [&visit, &step] { return ends_with(visit.line().received(), step.ends_with); });
    }
    if (!c.keys.empty()) {
        // The mark has to be taken inside the script, right before the keys go out. Read directly
        // here it would be 0, because the door hasn't started yet, and the earlier screens would
        // count as part of the answer.
        visit.then([&] { mark = visit.line().received().size(); }).caller_types(c.keys);
    }
    // Waits for the number of bytes, not for their content, so an answer of the right length but
    // with wrong bytes still reaches the comparison and its readable message.
    visit.wait_until("the bytes checked",
                     [&] { return visit.line().received().size() >= mark + c.expected.size(); });
    // The name is tested and not the keys, because quit_refused also starts with Q but answers n
    // and stays in the menu.
    const bool ends_the_run = c.name == "closing" || c.no_bulletins;
    if (!ends_the_run) {
        // The extra second lets bytes beyond the expected ones arrive, so a door that sends too
        // much fails the full comparison. Both results are taken before the carrier drops, so that
        // nothing the door does on losing the caller gets into them.
        visit.wait_for(seconds(1)).then([&] {
            got = visit.line().received().substr(mark);
            screens_differ = differing_cells(visit);
        });
        visit.drop_carrier();
    }
    visit.run_door();
    // Here the bytes are read after the run, because the last of them, such as the reset of the
    // scroll region in the closing case, belong to the door's exit.
    if (ends_the_run) {
        got = visit.line().received().substr(mark);
    }
    if (c.prefix_only) {
        // substr stops at the end of the text, so an answer that is too short isn't an error here;
        // it fails in the comparison below.
        got = got.substr(0, c.expected.size());
    }
    // The message after << is built only when the check fails, so first_difference() always gets
    // two texts that really differ.
    EXPECT_EQ(got, c.expected) << c.name << ": " << first_difference(got, c.expected);
    EXPECT_EQ(screens_differ, "") << c.name;
}

// Gives each test its case's name in place of a number, so a single screen can be picked with a
// filter such as *closing.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenBytes, ::testing::ValuesIn(screen_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pest_test
