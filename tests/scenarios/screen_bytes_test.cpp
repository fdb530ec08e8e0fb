// Every screen of the door, byte for byte as it reaches the caller's line.
#include <gtest/gtest.h>

#include <cstdio>

#include "door_visit.h"

namespace pest_test {
namespace {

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

const char* const spaced_title = "T h e   P e s t   L i s t   D o o r";

// The bytes a screen should send, built up piece by piece.
struct Bytes {
    std::string s;
    Bytes& color(int n) {
        s += colour_sequences[n];
        return *this;
    }
    Bytes& at(int row, int column) {
        s += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
        return *this;
    }
    Bytes& text(const std::string& t) {
        s += t;
        return *this;
    }
    Bytes& blanks(int n) {
        s += std::string(size_t(n), ' ');
        return *this;
    }
    Bytes& rule(int n) {
        s += std::string(size_t(n), '\xC4');
        return *this;
    }
    Bytes& cls() {
        s += "\x1b[2J";
        return *this;
    }
    Bytes& clreol() {
        s += "\x1b[K";
        return *this;
    }
    // Colour 12 title over a rule of 35, as the menus and views draw it.
    Bytes& head(int title_colour = 12) {
        return color(title_colour)
            .text("\n\n\n\r")
            .blanks(20)
            .text(spaced_title)
            .color(15)
            .text("\n\r")
            .blanks(20)
            .rule(35);
    }
    Bytes& time_line(int used, int left) {
        return at(22, 3)
            .color(10)
            .text("( ")
            .color(15)
            .text(std::to_string(used))
            .color(10)
            .text(" used, ")
            .color(15)
            .text(std::to_string(left))
            .color(10)
            .text(" left)");
    }
    Bytes& press_any_key(int row, int column, const std::string& tail) {
        return color(11)
            .at(row, column)
            .text("Press <")
            .color(12)
            .text("\x1b[5m")
            .text("any key")
            .text("\x1b[0m")
            .color(11)
            .text(tail);
    }
};

std::string format(const char* f, const std::string& value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, f, value.c_str());
    return buffer;
}

std::string format(const char* f, int value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, f, value);
    return buffer;
}

std::string title_screen() {
    Bytes b;
    b.text("\r\n");  // door_init's own line end
    b.color(15)
        .cls()
        .color(12)
        .text("\n\r")
        .blanks(22)
        .text("\x1b[46m\x1b[1;33;41m  Z A R E V    S O F T W A R E \x1b[0m")
        .color(3)
        .text("\n\n\r")
        .blanks(33)
        .text("Presents")
        .text("\n\n\n\r");
    const struct {
        int colour;
        const char* piece;
    } pieces[] = {
        {15, "                   T"},
        {5, " h"},
        {10, " e   "},
        {11, " P"},
        {12, " e"},
        {13, " s"},
        {14, " t   "},
        {15, " L"},
        {5, " i"},
        {10, " s"},
        {11, " t  "},
        {12, " D"},
        {13, " o"},
        {14, " o"},
        {15, " r\n\r"},
    };
    for (const auto& p : pieces) {
        b.color(p.colour).text(p.piece);
    }
    b.color(15)
        .blanks(19)
        .rule(37)
        .text("\n\n\r")
        .color(4)
        .blanks(32)
        .text("VERSION  ")
        .text("1.4")
        .text("\n\r")
        .color(2)
        .blanks(32)
        .text("< 11/29/91 >\n\n\r")
        .text("\r\n")
        .press_any_key(22, 27, "> to continue  ");
    return b.s;
}

std::string main_menu(int used, int left) {
    Bytes b;
    b.color(15)
        .cls()
        .head()
        .color(9)
        .text("\n\n\r")
        .blanks(29)
        .text("M a i n   M e n u")
        .color(15)
        .text("\n\r")
        .blanks(29)
        .rule(17);
    const struct {
        char l;
        const char* lt;
        int gap;
        char r;
        const char* rt;
    } rows[] = {
        {'1', "> View All 'Pests'", 13, '5', "> Sort By Name"},
        {'2', "> View Condensed List", 10, '6', "> Sort By Phone No."},
        {'3', "> View Single Record", 11, '7', "> Sort By Date Entered"},
        {'4', "> Add/Edit Record(s)", 11, 'Q', "> Quit to BBS"},
    };
    for (const auto& r : rows) {
        b.color(10)
            .text("\n\n\r")
            .blanks(10)
            .text("<")
            .color(12)
            .text(std::string(1, r.l))
            .color(10)
            .text(r.lt)
            .blanks(r.gap)
            .text("<")
            .color(12)
            .text(std::string(1, r.r))
            .color(10)
            .text(r.rt);
    }
    b.time_line(used, left).color(14).at(22, 22).clreol().text("Pest List Command? > ");
    return b.s;
}

std::string add_edit_menu(int used, int left) {
    Bytes b;
    b.cls().at(12, 26).color(15);  // the access screen, no password asked
    b.color(15)
        .cls()
        .head()
        .color(9)
        .text("\n\n\r")
        .blanks(28)
        .text("Add/Edit Pest Users")
        .color(15)
        .text("\n\r")
        .blanks(28)
        .rule(19);
    const char* const choices[][2] = {{"<1> ", "Add New Record"},
                                      {"<2> ", "Edit Record"},
                                      {"<3> ", "Delete Record"},
                                      {"<4> ", "List Users"},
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
    int row, open, close;
};

const FieldPlace form_fields[] = {
    {'F', "Enter FIRST name:      ", ">  FIRST name:      ", 10, 23, 35},
    {'L', "Enter LAST name:   ", ">  LAST name:   ", 11, 23, 35},
    {'A', "Enter Known Alias: ", ">  Known Alias: ", 12, 23, 47},
    {'D', "Enter Data Phone:  ", ">  Data Phone:  ", 13, 23, 36},
    {'H', "Enter Home Phone:  ", ">  Home Phone:  ", 14, 23, 36},
    {'N', "Enter D/L  Number: ", ">  D/L  Number: ", 15, 23, 41},
    {'B', "Enter BBS ID:      ", ">  BBS ID:      ", 16, 23, 32},
};

std::string add_form() {
    Bytes b;
    b.cls()
        .head(10)
        .color(12)
        .text("\n\n\r")
        .blanks(28)
        .text("Add A New Pest User")
        .color(15)
        .text("\n\r")
        .blanks(28)
        .rule(19)
        .color(10);
    for (int i = 0; i < 7; ++i) {
        b.text(i == 0 ? "\n\n\r" : "\n\r").text(form_fields[i].add_label);
    }
    b.text("\n\n\r").text("Comment1");
    for (int k = 1; k <= 4; ++k) {
        b.color(12).at(17 + k, 9).text("[").at(17 + k, 80).text("]");
        if (k < 4) {
            b.color(10).text("Comment" + std::to_string(k + 1));
        }
    }
    b.color(12).at(10, 23).text("[").at(10, 35).text("]").color(15).at(10, 24);
    return b.s;
}

std::string edit_form() {
    Bytes b;
    b.color(15)
        .cls()
        .head()
        .color(9)
        .text("\n\n\r")
        .blanks(27)
        .text("Edit A New Pest User")
        .color(15)
        .text("\n\r")
        .blanks(27)
        .rule(20);
    for (int i = 0; i < 7; ++i) {
        b.color(10)
            .text(i == 0 ? "\n\n\r<" : "\n\r<")
            .color(12)
            .text(std::string(1, form_fields[i].key))
            .color(10)
            .text(form_fields[i].edit_label);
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

// The record body of the full and single views, after "Record No.  ".
std::string record_body(const PestEntry& e) {
    Bytes b;
    b.color(10)
        .at(8, 40)
        .text("Entry Date: ")
        .color(15)
        .text(e.entry_date)
        .color(10)
        .at(10, 3)
        .text("User Name:  ")
        .color(15)
        .text(e.first_name + " " + e.last_name)
        .color(10)
        .at(10, 40)
        .text("Alias Name: ")
        .color(15)
        .text(e.alias)
        .color(10)
        .at(11, 3)
        .text("Data Phone: ")
        .color(15)
        .text(e.data_phone)
        .color(10)
        .at(11, 40)
        .text("Home Phone: ")
        .color(15)
        .text(e.home_phone)
        .color(10)
        .at(12, 3)
        .text("D/L Number: ")
        .color(15)
        .text(e.dl_number)
        .color(10)
        .at(12, 40)
        .text("Entered By: ")
        .color(15)
        .text(e.entered_by)
        .color(10)
        .at(14, 3)
        .text("Comments")
        .color(15)
        .at(15, 3)
        .rule(69)
        .color(14);
    for (int k = 0; k < 4; ++k) {
        b.at(16 + k, 3).text(e.comments[k]);
    }
    b.color(15).at(20, 3).rule(69);
    return b.s;
}

std::string full_view(const PestEntry& e) {
    Bytes b;
    b.color(15)
        .cls()
        .head()
        .color(10)
        .at(8, 3)
        .text("Record No.  ")
        .color(15)
        .text("1")
        .color(10)
        .text(" of ")
        .color(15)
        .text("2")
        .text(record_body(e))
        .at(22, 1)
        .color(14)
        .text("More: ")
        .color(10)
        .text(" (Enter) or (Y)es, (N)o, (NS)nonstop? ")
        .color(15);
    return b.s;
}

std::string single_view(const PestEntry& e) {
    Bytes b;
    b.color(15)
        .at(22, 22)
        .text("Enter Record Number > ")
        .text("1")
        .color(15)
        .cls()
        .head()
        .color(10)
        .at(8, 3)
        .text("Record No.  ")
        .color(15)
        .text("1")
        .text(record_body(e))
        .press_any_key(22, 26, "> to continue...");
    return b.s;
}

std::string condensed_list(const std::vector<PestEntry>& list) {
    Bytes b;
    b.color(15)
        .cls()
        .head()
        .text("\n\n\r")
        .color(10)
        .text(" NO.  NAME")
        .blanks(18)
        .text("DATE")
        .blanks(6)
        .text("DATA PHONE")
        .blanks(4)
        .text("HOME PHONE")
        .blanks(5)
        .text("BBS ID\n\r")
        .color(15)
        .rule(76)
        .text("\r\n");
    int number = 0;
    for (const PestEntry& e : list) {
        b.color(6)
            .text(format("%3d   ", ++number))
            .color(13)
            .text(format("%-22s", e.last_name + ", " + e.first_name))
            .color(4)
            .text(format("%-9s", e.entry_date))
            .color(2)
            .text(format(" %-12s", e.data_phone))
            .color(3)
            .text(format("  %-12s", e.home_phone))
            .color(9)
            .text(format("   %-8s", e.bbs_id))
            .text("\r\n");
    }
    b.text("\r\n").press_any_key(23, 26, "> to continue...");
    return b.s;
}

std::string edit_fields(const PestEntry& e) {
    const std::string values[] = {
        e.first_name, e.last_name, e.alias, e.data_phone, e.home_phone, e.dl_number, e.bbs_id};
    Bytes b;
    b.text("1");  // the echo of the number typed
    for (int i = 0; i < 7; ++i) {
        const FieldPlace& f = form_fields[i];
        b.color(12)
            .at(f.row, f.open)
            .text("[")
            .at(f.row, f.close)
            .text("]")
            .color(15)
            .at(f.row, 24)
            .text(values[i]);
    }
    for (int k = 0; k < 4; ++k) {
        b.at(18 + k, 10).text(e.comments[k]);
    }
    b.color(9).at(23, 1).text("Enter Line to Edit (Q to Quit) >  ").clreol();
    return b.s;
}

std::string sort_by_date_question() {
    Bytes b;
    b.at(22, 22)
        .color(15)
        .text("<")
        .color(12)
        .text("A")
        .color(15)
        .text(">scending or <")
        .color(12)
        .text("D")
        .color(15)
        .text(">scending? > ");
    return b.s;
}

std::string closing_screen() {
    Bytes b;
    b.color(15)
        .at(22, 22)
        .text("Quit to BBS? (Y/n) > ")
        .cls()
        .text("\n\r\n\r\n\r\n\r")
        .color(11)
        .blanks(18)
        .text("Thank You for using")
        .color(12)
        .text(" The Pest List Door\n\r\n\r")
        .text("\r\n")
        .color(11)
        .blanks(19)
        .text("...... returning to ")
        .color(12)
        .text("The Hive")
        .text("\r\n")
        .text("\r\n")
        .color(7)
        .text(" ");  // the normal end's exit text, in the exit colour
    return b.s;
}

PestEntry other_callers_entry() {
    PestEntry e;
    e.first_name = "NELSON";
    e.last_name = "MUNTZ";
    e.entered_by = "MARY ROE";
    e.entry_date = "04/01/93";
    return e;
}

std::string prompt_line() {
    Bytes b;
    b.time_line(0, 60).color(14).at(22, 22).clreol().text("Pest List Command? > ");
    return b.s;
}

std::string warning_text() { return "DO NOT EXCEED RED BRACKETS !!! "; }

std::string erase_warning() {
    std::string s;
    for (int i = 0; i < 31; ++i) {
        s += "\b \b";
    }
    return s;
}

// Keys typed, then the bytes the line must end with before the next keys.
struct Step {
    std::string keys;
    std::string ends_with;
};

struct ScreenCase {
    std::string name;
    std::vector<Step> before;  // from the main menu's prompt (or the title)
    std::string keys;          // the keys that bring the bytes checked
    std::string expected;
    bool prefix_only = false;  // more follows that is not checked here
    bool at_title = false;
    std::string caller = "JOHN DOE";
    std::string password;
    bool no_bulletins = false;  // neither bulletin can be written
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

ScreenCase screen(std::string name, std::vector<Step> before, std::string keys,
                  std::string expected, bool prefix_only = false, bool at_title = false,
                  std::string caller = "JOHN DOE", std::string password = "",
                  bool no_bulletins = false) {
    return {std::move(name),
            std::move(before),
            std::move(keys),
            std::move(expected),
            prefix_only,
            at_title,
            std::move(caller),
            std::move(password),
            no_bulletins};
}

const Step into_add_edit{"4", "Add/Edit Command? > "};
const Step into_add{"1", "\x1b[10;24H"};
const Step into_edit{"2", "Enter Record to Edit (Q to Quit): >  "};
const Step edit_first{"1\r", "\x1b[K"};

std::vector<Step> add_steps(const std::string& first, const std::string& last,
                            int optional_fields) {
    std::vector<Step> steps = {
        into_add_edit, into_add, {first + "\r", "\x1b[11;24H"}, {last + "\r", "\x1b[12;24H"}};
    for (int i = 0; i < optional_fields; ++i) {
        steps.push_back({"\r", i < 4 ? "\x1b[" + std::to_string(13 + i) + ";24H" : "\x1b[18;10H"});
    }
    return steps;
}

std::vector<ScreenCase> screen_cases() {
    const PestEntry e = sample_entry();
    std::vector<ScreenCase> cases = {
        screen("title", {}, "", title_screen(), false, true),
        screen("main_menu", {}, " ", main_menu(0, 60), false, true),
        screen("add_edit_menu", {}, "4", add_edit_menu(0, 60)),
        screen("add_form", {into_add_edit}, "1", add_form()),
        screen("add_first_name_too_long",
               {into_add_edit, into_add},
               "abcdefghijkl\r",
               Bytes()
                   .text("abcdefghijkl\a")
                   .at(10, 38)
                   .color(12)
                   .text(warning_text())
                   .at(10, 24)
                   .clreol()
                   .at(10, 35)
                   .text("]")
                   .color(15)
                   .at(10, 24)
                   .s),
        screen("add_alias_too_long",
               add_steps("A", "B", 0),
               std::string(24, 'X') + "\r",
               Bytes()
                   .text(std::string(24, 'X') + "\a")
                   .at(12, 49)
                   .color(12)
                   .text(warning_text())
                   .text(erase_warning())
                   .at(12, 24)
                   .clreol()
                   .at(12, 47)
                   .text("]")
                   .color(15)
                   .at(12, 24)
                   .s),
        screen("add_comment_too_long",
               add_steps("A", "B", 5),
               std::string(71, 'C') + "\r",
               Bytes()
                   .text(std::string(71, 'C') + "\a")
                   .at(18, 10)
                   .color(12)
                   .text(warning_text())
                   .clreol()
                   .text(erase_warning())
                   .at(18, 80)
                   .text("]")
                   .color(15)
                   .at(18, 10)
                   .s),
        screen("add_save_and_duplicate_questions",
               add_steps("bart", "simpson", 5),
               "\r\r\r\r\r",
               Bytes()
                   .at(19, 10)
                   .at(20, 10)
                   .at(21, 10)
                   .color(14)
                   .at(23, 1)
                   .text("Save Record? (Y/n) >  ")
                   .color(12)
                   .at(23, 1)
                   .text("Name Duplicates an Existing Record... Add Record? (y/N) > ")
                   .s),
        screen("edit_form", {into_add_edit}, "2", edit_form()),
        screen("edit_fields", {into_add_edit, into_edit}, "1\r", edit_fields(e)),
        screen("edit_home_phone_too_long",
               {into_add_edit, into_edit, edit_first},
               "h" + std::string(13, '5') + "\r",
               Bytes()
                   .color(15)
                   .at(14, 24)
                   .text(std::string(13, '5') + "\a")
                   .at(14, 38)
                   .color(12)
                   .text(warning_text())
                   .at(14, 24)
                   .clreol()
                   .at(14, 36)
                   .text("]")
                   .color(15)
                   .at(14, 24)
                   .s),
        screen("edit_not_a_key",
               {into_add_edit, into_edit, edit_first},
               "x",
               Bytes().color(15).color(12).text(" Enter only above selections ").s,
               true),
        screen("edit_save_question",
               {into_add_edit, into_edit, edit_first},
               "q",
               Bytes().color(15).at(23, 1).color(14).text("Save Record? (Y/n) >  ").clreol().s),
        screen("edit_no_such_record",
               {into_add_edit, into_edit},
               "9\r",
               Bytes().text("9").color(12).text("  Record doesn't exist...   ").s,
               true),
        screen("edit_not_yours",
               {into_add_edit, into_edit},
               "2\r",
               Bytes().text("2\b \b").color(12).text("Edit only YOUR records !! ").s,
               true),
        screen("delete_no_such_record",
               {into_add_edit},
               "39\r",
               Bytes()
                   .color(15)
                   .at(22, 22)
                   .text("Enter Record # To Delete > 9")
                   .at(22, 22)
                   .color(12)
                   .text("  Record doesn't exist...       ")
                   .s,
               true),
        screen("delete_not_yours",
               {into_add_edit},
               "32\r",
               Bytes()
                   .color(15)
                   .at(22, 22)
                   .text("Enter Record # To Delete > 2\b \b")
                   .color(12)
                   .text("Delete only YOUR records !! ")
                   .s,
               true),
        screen("delete_own",
               {into_add_edit},
               "31\r",
               Bytes()
                   .color(15)
                   .at(22, 22)
                   .text("Enter Record # To Delete > 1")
                   .color(12)
                   .at(22, 22)
                   .text(" Deleting record ........>")
                   .s,
               true),
        screen("full_view", {}, "1", full_view(e)),
        screen("single_view", {}, "31\r", single_view(e)),
        screen("condensed_list", {}, "2", condensed_list({e, other_callers_entry()})),
        screen(
            "sort_by_name",
            {},
            "5",
            Bytes().color(12).at(22, 22).text(" Sorting By Name .....   ").text(prompt_line()).s),
        screen("sort_by_phone",
               {},
               "6",
               Bytes()
                   .color(12)
                   .at(22, 22)
                   .text(" Sorting By Data Phone No. .....")
                   .text(prompt_line())
                   .s),
        screen("sort_by_date_question", {}, "7", sort_by_date_question()),
        screen("sort_by_date",
               {},
               "7a",
               Bytes()
                   .text(sort_by_date_question())
                   .color(12)
                   .at(22, 22)
                   .text(" Sorting By Date......       ")
                   .text(prompt_line())
                   .s),
        screen("not_a_command",
               {},
               "x",
               Bytes().color(12).text(" Enter only from above list !! ").text(prompt_line()).s),
        screen("quit_refused",
               {},
               "Qn\r",
               Bytes().color(15).at(22, 22).text("Quit to BBS? (Y/n) > n").text(prompt_line()).s),
        screen("closing", {}, "Q\r", closing_screen()),
        screen("bulletins_not_written",
               {},
               "Q\r",
               Bytes()
                   .color(15)
                   .at(22, 22)
                   .text("Quit to BBS? (Y/n) > ")
                   .cls()
                   .color(12)
                   .text("\n\n\n\n\n\n\r")
                   .blanks(25)
                   .text("Can't open bulletin ")
                   .text("\n\n\r")
                   .blanks(23)
                   .text("Notify Sysop of failure")
                   .cls()
                   .color(12)
                   .text("\n\r\n\r\n\r\n\r")
                   .blanks(19)
                   .text("Can't open GRAPHIC bulletin ")
                   .text("\n\r")
                   .blanks(23)
                   .text("Notify Sysop of failure")
                   .cls()
                   .s,
               true,
               false,
               "JOHN DOE",
               "",
               true),
        screen("access_refused",
               {},
               "4",
               Bytes()
                   .color(12)
                   .at(22, 22)
                   .text("\x1b[5m")
                   .text(" Sorry, insufficient security!     ")
                   .text("\x1b[0m")
                   .s,
               true,
               false,
               "MARY ROE"),
        screen("wrong_password",
               {},
               "4ab\r",
               Bytes()
                   .cls()
                   .at(12, 26)
                   .color(15)
                   .text("Enter Password: **********")
                   .at(12, 42)
                   .color(12)
                   .text("**")
                   .at(15, 27)
                   .color(12)
                   .text("SORRY, WRONG PASSWORD !!")
                   .s,
               true,
               false,
               "JOHN DOE",
               "HIVE"),
    };
    return cases;
}

class ScreenBytes : public ::testing::TestWithParam<ScreenCase> {};

// Where the two texts first differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) {
        ++i;
    }
    auto show = [](const std::string& s, size_t from) {
        std::string out;
        for (size_t k = from; k < s.size() && k < from + 40; ++k) {
            unsigned char c = static_cast<unsigned char>(s[k]);
            out += c == 27             ? std::string("\\e")
                   : c < 32 || c > 126 ? "\\x" + std::to_string(c)
                                       : std::string(1, char(c));
        }
        return out;
    };
    size_t from = i < 20 ? 0 : i - 20;
    return "first difference at byte " + std::to_string(i) + "\n got: " + show(got, from) +
           "\nwant: " + show(want, from);
}

// Cells above the status line where the caller's screen and the PC's differ
// in character or colour, as "row:column" list.
std::string differing_cells(Scenario& visit) {
    const CallerTerminal& caller = visit.caller_screen();
    std::string out;
    for (int row = 1; row <= 23; ++row) {
        for (int column = 1; column <= 80; ++column) {
            const CallerCell cell = caller.cell(row, column);
            const bool blank = cell.character == ' ' && visit.local_char(row, column) == ' ';
            if (cell.character != visit.local_char(row, column) ||
                (!blank && cell.pc_attribute() != visit.local_attr(row, column))) {
                out += std::to_string(row) + ":" + std::to_string(column) + " ";
            }
        }
    }
    return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_P(ScreenBytes, SendsTheScreenByteForByte) {
    const ScreenCase& c = GetParam();
    BoardSetup board;
    // An editor, not the sysop: he changes only his own records.
    board.sysop_name = "THE SYSOP";
    board.editor_name_1 = "JOHN DOE";
    board.edit_password = c.password;
    if (c.no_bulletins) {
        board.bulletin_path = "";  // no name; the ANSI one is "g", made a folder below
    }
    DoorVisit visit(c.caller, board);
    if (c.no_bulletins) {
        block_file(visit, "g");
    }
    visit.write_list({sample_entry(), other_callers_entry()});
    size_t mark = 0;
    std::string got;
    std::string screens_differ;
    if (c.at_title) {
        visit.wait_for_caller_text("> to continue  ");
    } else {
        visit.enter_main_menu();
    }
    for (const Step& step : c.before) {
        visit.caller_types(step.keys).wait_until(
            "the line to end with the step's bytes",
            [&visit, &step] { return ends_with(visit.line().received(), step.ends_with); });
    }
    if (!c.keys.empty()) {
        visit.then([&] { mark = visit.line().received().size(); }).caller_types(c.keys);
    }
    visit.wait_until("the bytes checked",
                     [&] { return visit.line().received().size() >= mark + c.expected.size(); });
    const bool ends_the_run = c.name == "closing" || c.no_bulletins;
    if (!ends_the_run) {
        visit.wait_for(seconds(1)).then([&] {
            got = visit.line().received().substr(mark);
            screens_differ = differing_cells(visit);
        });
        visit.drop_carrier();
    }
    visit.run_door();
    if (ends_the_run) {
        got = visit.line().received().substr(mark);
    }
    if (c.prefix_only) {
        got = got.substr(0, c.expected.size());
    }
    EXPECT_EQ(got, c.expected) << c.name << ": " << first_difference(got, c.expected);
    EXPECT_EQ(screens_differ, "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenBytes, ::testing::ValuesIn(screen_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace pest_test
