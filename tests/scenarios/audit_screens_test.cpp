// Every screen of the door, byte for byte as it reaches the caller's line.
#include <gtest/gtest.h>

#include <cstdio>

#include "door_visit.h"

namespace pest_test {
namespace {

// Builds the exact bytes that each screen should send and compares them with what the caller's
// line received. Small chained calls append colours, cursor moves and text to one string; the
// screen functions combine them, and a table pairs each function with the keys that bring its
// screen up. The test marks the length of the received data just before those keys, so only later
// bytes are compared. Colours are indexes into this table, and a sequence repeated without visible
// effect still counts, as does the order of "\n" and "\r".
const char* const colour_sequences[18] = {
    "\x1b[0m",    "\x1b[34;40m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m",    "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m",  "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m",    "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m",  "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;30;47m", "\x1b[0;31;47m",
};

const char* const spaced_title = "T h e   P e s t   L i s t   D o o r";

// The bytes a screen should send, built up piece by piece.
struct Bytes {
    std::string s;
    // The index must be 0 to 17, as nothing checks it. Entry 1 has no leading reset, unlike the
    // other normal colours, so it leaves earlier attributes such as bold in force.
    Bytes& color(int n) { s += colour_sequences[n]; return *this; }
    Bytes& at(int row, int column)
    {
        // Rows and columns count from 1, row first: at(22, 3) gives ESC[22;3H.
        s += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
        return *this;
    }
    Bytes& text(const std::string& t) { s += t; return *this; }
    Bytes& blanks(int n) { s += std::string(size_t(n), ' '); return *this; }
    // 0xC4 is the single horizontal line of the PC's code page 437.
    Bytes& rule(int n) { s += std::string(size_t(n), '\xC4'); return *this; }
    // Adds no cursor move; a screen that needs one appends it.
    Bytes& cls() { s += "\x1b[2J"; return *this; }
    Bytes& clreol() { s += "\x1b[K"; return *this; }
    // Colour 12 title over a rule of 35, as the menus and views draw it.
    Bytes& head(int title_colour = 12)
    {
        // The spaced title is 35 characters long, the same as the rule below it. The head leaves
        // colour 15 set, and callers that add no colour of their own rely on that.
        return color(title_colour).text("\n\n\n\r").blanks(20).text(spaced_title).color(15).text("\n\r").blanks(20).rule(35);
    }
    Bytes& time_line(int used, int left)
    {
        // With 0 and 60 this reads "( 0 used, 60 left)", the numbers in colour 15. It ends in
        // colour 10, which the Add/Edit prompt takes over without setting it again.
        return at(22, 3).color(10).text("( ").color(15).text(std::to_string(used)).color(10).text(" used, ")
            .color(15).text(std::to_string(left)).color(10).text(" left)");
    }
    Bytes& press_any_key(int row, int column, const std::string& tail)
    {
        // The words "any key" blink. The reset that stops the blinking also drops the colour, so
        // 11 is sent again before the tail.
        return color(11).at(row, column).text("Press <").color(12).text("\x1b[5m").text("any key")
            .text("\x1b[0m").color(11).text(tail);
    }
};

// The format must hold a single %s. Results longer than 127 characters are cut to fit the buffer.
std::string format(const char* f, const std::string& value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, f, value.c_str());
    return buffer;
}

std::string format(const char* f, int value)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, f, value);
    return buffer;
}

std::string title_screen()
{
    Bytes b;
    b.text("\r\n");  // door_init's own line end
    b.color(15).cls().color(12).text("\n\r").blanks(22)
        .text("\x1b[46m\x1b[1;33;41m  Z A R E V    S O F T W A R E \x1b[0m")
        .color(3).text("\n\n\r").blanks(33).text("Presents").text("\n\n\n\r");
    // Each piece is sent with its own colour. Seven colours, 15, 5, 10, 11, 12, 13 and 14, run
    // through twice and start a third round at the last piece.
    const struct { int colour; const char* piece; } pieces[] = {
        {15, "                   T"}, {5, " h"}, {10, " e   "}, {11, " P"}, {12, " e"},
        {13, " s"}, {14, " t   "}, {15, " L"}, {5, " i"}, {10, " s"}, {11, " t  "},
        {12, " D"}, {13, " o"}, {14, " o"}, {15, " r\n\r"},
    };
    for (const auto& p : pieces) {
        b.color(p.colour).text(p.piece);
    }
    b.color(15).blanks(19).rule(37).text("\n\n\r")
        .color(4).blanks(32).text("VERSION  ").text("1.4").text("\n\r")
        .color(2).blanks(32).text("< 11/29/91 >\n\n\r")
        .text("\r\n").press_any_key(22, 27, "> to continue  ");
    return b.s;
}

std::string main_menu(int used, int left)
{
    Bytes b;
    b.color(15).cls().head().color(9).text("\n\n\r").blanks(29).text("M a i n   M e n u")
        .color(15).text("\n\r").blanks(29).rule(17);
    // The gap lines up the right column: 18 characters of text and 13 blanks make 31, as do 21 and
    // 10 or 20 and 11. After ten blanks, "<" and the key, the second "<" stands in column 44.
    const struct { char l; const char* lt; int gap; char r; const char* rt; } rows[] = {
        {'1', "> View All 'Pests'", 13, '5', "> Sort By Name"},
        {'2', "> View Condensed List", 10, '6', "> Sort By Phone No."},
        {'3', "> View Single Record", 11, '7', "> Sort By Date Entered"},
        {'4', "> Add/Edit Record(s)", 11, 'Q', "> Quit to BBS"},
    };
    for (const auto& r : rows) {
        b.color(10).text("\n\n\r").blanks(10).text("<").color(12).text(std::string(1, r.l)).color(10).text(r.lt)
            .blanks(r.gap).text("<").color(12).text(std::string(1, r.r)).color(10).text(r.rt);
    }
    // The rest of the line is cleared after the cursor move and before the prompt, so the order of
    // these calls matters.
    b.time_line(used, left).color(14).at(22, 22).clreol().text("Pest List Command? > ");
    return b.s;
}

std::string add_edit_menu(int used, int left)
{
    Bytes b;
    // The clear and the cursor move of that screen are sent even though no question follows, so
    // they belong to the expected bytes.
    b.cls().at(12, 26).color(15);  // the access screen, no password asked
    b.color(15).cls().head().color(9).text("\n\n\r").blanks(28).text("Add/Edit Pest Users")
        .color(15).text("\n\r").blanks(28).rule(19);
    const char* const choices[][2] = {{"<1> ", "Add New Record"}, {"<2> ", "Edit Record"},
                                      {"<3> ", "Delete Record"},  {"<4> ", "List Users"},
                                      {"<Q> ", "Quit to Main Menu"}};
    for (const auto& c : choices) {
        b.color(12).text("\n\n\r").blanks(28).text(c[0]).color(10).text(c[1]);
    }
    b.time_line(used, left).at(22, 22).text("Add/Edit Command? > ");
    return b.s;
}

struct FieldPlace {
    char key;
    const char* add_label;
    const char* edit_label;
    // The brackets stand in columns open and close, with the input between them: 23 and 35 leave
    // 11 characters for the first name, 23 and 47 leave 23 for the alias.
    int row, open, close;
};

// edit_fields pairs these rows with its values by index, so a change of order here must be made
// there too.
const FieldPlace form_fields[] = {
    {'F', "Enter FIRST name:      ", ">  FIRST name:      ", 10, 23, 35},
    {'L', "Enter LAST name:   ", ">  LAST name:   ", 11, 23, 35},
    {'A', "Enter Known Alias: ", ">  Known Alias: ", 12, 23, 47},
    {'D', "Enter Data Phone:  ", ">  Data Phone:  ", 13, 23, 36},
    {'H', "Enter Home Phone:  ", ">  Home Phone:  ", 14, 23, 36},
    {'N', "Enter D/L  Number: ", ">  D/L  Number: ", 15, 23, 41},
    {'B', "Enter BBS ID:      ", ">  BBS ID:      ", 16, 23, 32},
};

std::string add_form()
{
    Bytes b;
    b.cls().head(10).color(12).text("\n\n\r").blanks(28).text("Add A New Pest User")
        .color(15).text("\n\r").blanks(28).rule(19).color(10);
    // Labels are placed by line ends, not cursor moves. Counting from row 1, the line ends of head
    // and heading lead to rows 4, 5, 7 and 8, and the blank line before the first label brings it
    // to row 10, where its brackets go.
    for (int i = 0; i < 7; ++i) {
        b.text(i == 0 ? "\n\n\r" : "\n\r").text(form_fields[i].add_label);
    }
    b.text("\n\n\r").text("Comment1");
    // Comment lines are rows 18 to 21, with 70 characters between columns 9 and 80. The next label
    // follows the "]" in column 80 directly, with no cursor move, so it relies on the terminal
    // wrapping to the next row. After the fourth there is no label left to send.
    for (int k = 1; k <= 4; ++k) {
        b.color(12).at(17 + k, 9).text("[").at(17 + k, 80).text("]");
        if (k < 4) {
            b.color(10).text("Comment" + std::to_string(k + 1));
        }
    }
    // The first field's brackets come last, and the cursor is left inside them at column 24, ready
    // for typing.
    b.color(12).at(10, 23).text("[").at(10, 35).text("]").color(15).at(10, 24);
    return b.s;
}

std::string edit_form()
{
    Bytes b;
    b.color(15).cls().head().color(9).text("\n\n\r").blanks(27).text("Edit A New Pest User")
        .color(15).text("\n\r").blanks(27).rule(20);
    // Unlike the add form, each label starts with its key in brackets, which takes two more colour
    // changes per line.
    for (int i = 0; i < 7; ++i) {
        b.color(10).text(i == 0 ? "\n\n\r<" : "\n\r<").color(12).text(std::string(1, form_fields[i].key))
            .color(10).text(form_fields[i].edit_label);
    }
    b.color(10).text("\n\n\r<").color(12).text("1").color(10).text("> Cmt1");
    for (int k = 1; k <= 4; ++k) {
        b.color(12).at(17 + k, 9).text("[").at(17 + k, 80).text("]");
        if (k < 4) {
            std::string digit = std::to_string(k + 1);
            b.color(10).text("<").color(12).text(digit).color(10).text("> Cmt").text(digit);
        }
    }
    b.color(2).at(23, 1).text("Enter Record to Edit (Q to Quit): >  ");
    return b.s;
}

// The one record on file during these tests, which is why the views show number 1. Its texts are
// shorter than their columns, so the padding of the condensed list is tested too.
PestEntry sample_entry()
{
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

// The record body of the full and single views, after "Record No.  ".
std::string record_body(const PestEntry& e)
{
    Bytes b;
    b.color(10).at(8, 40).text("Entry Date: ").color(15).text(e.entry_date)
        .color(10).at(10, 3).text("User Name:  ").color(15).text(e.first_name + " " + e.last_name)
        .color(10).at(10, 40).text("Alias Name: ").color(15).text(e.alias)
        .color(10).at(11, 3).text("Data Phone: ").color(15).text(e.data_phone)
        .color(10).at(11, 40).text("Home Phone: ").color(15).text(e.home_phone)
        .color(10).at(12, 3).text("D/L Number: ").color(15).text(e.dl_number)
        .color(10).at(12, 40).text("Entered By: ").color(15).text(e.entered_by)
        .color(10).at(14, 3).text("Comments").color(15).at(15, 3).rule(69).color(14);
    // Rows 16 to 19, between the rules on rows 15 and 20. Colour 14 is set once, before the loop.
    for (int k = 0; k < 4; ++k) {
        b.at(16 + k, 3).text(e.comments[k]);
    }
    b.color(15).at(20, 3).rule(69);
    return b.s;
}

std::string full_view(const PestEntry& e)
{
    Bytes b;
    // Both numbers are fixed at 1 because the list holds one entry.
    b.color(15).cls().head().color(10).at(8, 3).text("Record No.  ").color(15).text("1")
        .color(10).text(" of ").color(15).text("1").text(record_body(e)).at(22, 1)
        .color(14).text("More: ").color(10).text(" (Enter) or (Y)es, (N)o, (NS)nonstop? ").color(15);
    return b.s;
}

std::string single_view(const PestEntry& e)
{
    Bytes b;
    // The expected bytes start with the number question and the echoed "1", since the mark is
    // taken before "31\r" is typed: 3 chooses the view and 1 is the record.
    b.color(15).at(22, 22).text("Enter Record Number > ").text("1")
        .color(15).cls().head().color(10).at(8, 3).text("Record No.  ").color(15).text("1")
        .text(record_body(e)).press_any_key(22, 26, "> to continue...");
    return b.s;
}

std::string condensed_list(const PestEntry& e)
{
    // The row's widths match the heading: 6 for the number and 22 for the name put the date at
    // offset 28, as do the 10 characters up to "NAME" and 18 blanks. The data phone starts at 38,
    // the home phone at 52 and the BBS ID at 67.
    Bytes b;
    b.color(15).cls().head().text("\n\n\r").color(10).text(" NO.  NAME").blanks(18).text("DATE").blanks(6)
        .text("DATA PHONE").blanks(4).text("HOME PHONE").blanks(5).text("BBS ID\n\r")
        .color(15).rule(76).text("\r\n")
        .color(6).text(format("%3d   ", 1)).color(13).text(format("%-22s", e.last_name + ", " + e.first_name))
        .color(4).text(format("%-9s", e.entry_date)).color(2).text(format(" %-12s", e.data_phone))
        .color(3).text(format("  %-12s", e.home_phone)).color(9).text(format("   %-8s", e.bbs_id)).text("\r\n")
        .text("\r\n").press_any_key(23, 26, "> to continue...");
    return b.s;
}

std::string edit_fields(const PestEntry& e)
{
    // Must keep the order of form_fields, because the loop below uses one index for both.
    const std::string values[] = {e.first_name, e.last_name, e.alias, e.data_phone,
                                  e.home_phone, e.dl_number, e.bbs_id};
    Bytes b;
    b.text("1");  // the echo of the number typed
    for (int i = 0; i < 7; ++i) {
        const FieldPlace& f = form_fields[i];
        b.color(12).at(f.row, f.open).text("[").at(f.row, f.close).text("]").color(15).at(f.row, 24).text(values[i]);
    }
    for (int k = 0; k < 4; ++k) {
        // Column 10 is just inside the bracket in column 9. No colour is sent here: 15 is still
        // set from the last field.
        b.at(18 + k, 10).text(e.comments[k]);
    }
    b.color(9).at(23, 1).text("Enter Line to Edit (Q to Quit) >  ").clreol();
    return b.s;
}

std::string sort_by_date_question()
{
    // The question is written over the main menu's prompt line, without clearing the screen.
    Bytes b;
    b.at(22, 22).color(15).text("<").color(12).text("A").color(15).text(">scending or <").color(12).text("D")
        .color(15).text(">scending? > ");
    return b.s;
}

std::string closing_screen()
{
    Bytes b;
    // The keys are "Q\r", and the Enter takes the default yes. No answer is echoed, so the clear
    // follows the question directly.
    b.color(15).at(22, 22).text("Quit to BBS? (Y/n) > ")
        .cls().text("\n\r\n\r\n\r\n\r").color(11).blanks(18).text("Thank You for using")
        .color(12).text(" The Pest List Door\n\r\n\r").text("\r\n")
        .color(11).blanks(19).text("...... returning to ").color(12).text("The Hive").text("\r\n");
    return b.s;
}

struct ScreenCase {
    const char* name;
    bool at_title;            // the keys are typed at the title screen
    const char* keys_before;  // typed at the main menu first, each key followed by its wait
    const char* wait_before;  // text that shows the keys before have been taken
    const char* keys;         // the keys that bring the screen up
    // A plain function pointer without arguments; screens that need values get a small wrapper
    // that fixes them.
    std::string (*expected)();
};

// 0 minutes used and 60 left are what a fresh visit shows.
std::string main_menu_screen() { return main_menu(0, 60); }
std::string add_edit_menu_screen() { return add_edit_menu(0, 60); }
std::string full_view_screen() { return full_view(sample_entry()); }
std::string single_view_screen() { return single_view(sample_entry()); }
std::string condensed_screen() { return condensed_list(sample_entry()); }
std::string edit_fields_screen() { return edit_fields(sample_entry()); }

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class ScreenBytes : public ::testing::TestWithParam<ScreenCase> {};

// Where the two texts first differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want)
{
    size_t i = 0;
    // Stops at the end of the shorter text too, so when one text is only the start of the other,
    // the position is the shorter length.
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    auto show = [](const std::string& s, size_t from) {
        std::string out;
        for (size_t k = from; k < s.size() && k < from + 40; ++k) {
            unsigned char c = static_cast<unsigned char>(s[k]);
            // Escape shows as \e. Other bytes outside printable ASCII show their value in decimal,
            // so the 0xC4 of a rule appears as \x196.
            out += c == 27 ? std::string("\\e") : c < 32 || c > 126 ? "\\x" + std::to_string(c) : std::string(1, char(c));
        }
        return out;
    };
    // Starts up to 20 bytes before the difference and shows 40 bytes of each text: a difference at
    // byte 100 is shown from byte 80.
    size_t from = i < 20 ? 0 : i - 20;
    return "first difference at byte " + std::to_string(i) + "\n got: " + show(got, from) +
           "\nwant: " + show(want, from);
}

TEST_P(ScreenBytes, SendsTheScreenByteForByte)
{
    const ScreenCase& c = GetParam();
    DoorVisit visit("JOHN DOE");
    visit.write_list({sample_entry()});
    const std::string want = c.expected();
    // Stays 0 for the title case, which types nothing, so there the comparison covers all that was
    // sent since the start.
    size_t mark = 0;
    std::string got;
    if (c.at_title) {
        visit.wait_for_caller_text("> to continue  ");
    } else {
        visit.enter_main_menu();
    }
    if (c.keys[0] != '\0') {
        if (c.keys_before[0] != '\0') {
            visit.caller_types(c.keys_before).wait_for_caller_text(c.wait_before);
        }
        // The mark is taken inside a step, after the earlier keys have been answered, so that
        // their output stays out of the comparison.
        visit.then([&] { mark = visit.line().received().size(); }).caller_types(c.keys);
        visit.wait_until("the screen sent", [&] { return visit.line().received().size() >= mark + want.size(); });
    }
    // Compares the case's name, so renaming that case in the table would send it down the wrong
    // branch.
    const bool ends_the_run = std::string(c.name) == "closing";
    if (!ends_the_run) {
        // The extra second lets surplus bytes arrive, and the cut has no length limit, so a screen
        // that sends too much fails as well.
        visit.wait_for(seconds(1)).then([&] { got = visit.line().received().substr(mark); });
        visit.drop_carrier();
    }
    visit.run_door();
    if (ends_the_run) {
        // The door ends by itself here, so the bytes are taken after the run and limited to the
        // expected length; what follows the screen is not compared.
        got = visit.line().received().substr(mark, want.size());
    }
    EXPECT_EQ(got, want) << c.name << ": " << first_difference(got, want);
}

// In edit_fields, "42" opens the Add/Edit menu and then the edit form, and "1\r" picks the record.
// The main menu is reached by a space at the title.
const ScreenCase screen_cases[] = {
    {"title", true, "", "", "", title_screen},
    {"main_menu", true, "", "", " ", main_menu_screen},
    {"add_edit_menu", false, "", "", "4", add_edit_menu_screen},
    {"add_form", false, "4", "Add/Edit Command? > ", "1", add_form},
    {"edit_form", false, "4", "Add/Edit Command? > ", "2", edit_form},
    {"edit_fields", false, "42", "Enter Record to Edit", "1\r", edit_fields_screen},
    {"full_view", false, "", "", "1", full_view_screen},
    {"single_view", false, "", "", "31\r", single_view_screen},
    {"condensed_list", false, "", "", "2", condensed_screen},
    {"sort_by_date_question", false, "", "", "7", sort_by_date_question},
    {"closing", false, "", "", "Q\r", closing_screen},
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Screens, ScreenBytes, ::testing::ValuesIn(screen_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pest_test
