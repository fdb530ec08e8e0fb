// The board's files for a visit, written byte by byte at their offsets, and the usual roads through the door.
#include "door_visit.h"

#include "app/pest_main.h"

namespace pest_test {

namespace {

// Overwrites in place, so the bytes after the text keep their NUL padding and later offsets hold.
// The text must fit its field: a longer one runs into the next field, or lengthens the string at
// its end.
void put_text(std::string& bytes, size_t offset, const std::string& text) {
    bytes.replace(offset, text.size(), text);
}

}  // namespace

std::string config_bytes(const BoardSetup& board) {
    // Starting from zeros ends and pads each text that is shorter than its field. The last field
    // takes the 30 bytes from 175 to 204.
    std::string bytes(205, '\0');
    put_text(bytes, 0, board.drop_file_path);
    put_text(bytes, 25, board.bbs_name);
    put_text(bytes, 88, board.sysop_name);
    put_text(bytes, 114, board.editor_name_1);
    put_text(bytes, 140, board.editor_name_2);
    put_text(bytes, 166, board.edit_password);
    put_text(bytes, 175, board.bulletin_path);
    return bytes;
}

std::string door_sys_bytes(const std::string& caller_name, int port, int minutes_left) {
    // A line's position gives it its meaning: the caller's name must stay tenth and the minutes
    // left nineteenth, so the empty entries cannot be dropped.
    const std::vector<std::string> lines = {"COM" + std::to_string(port) + ":",
                                            "19200",
                                            "8",
                                            "1",
                                            "19200",
                                            "Y",
                                            "N",
                                            "N",
                                            "N",
                                            caller_name,
                                            "SPRINGFIELD, IL",
                                            "217-555-0100",
                                            "217-555-0101",
                                            "",
                                            "50",
                                            "12",
                                            "03/14/94",
                                            "3600",
                                            std::to_string(minutes_left),
                                            "GR",
                                            "24",
                                            "Y",
                                            "",
                                            "",
                                            "",
                                            "7",
                                            "",
                                            "",
                                            "",
                                            "",
                                            ""};
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// Builds one 426-byte record at the offsets that field_at reads back, so a change of layout has to
// be made in both places and in the tests' own offsets.
std::string record_bytes(const PestEntry& e) {
    std::string bytes(426, '\0');
    put_text(bytes, 0, e.first_name);
    put_text(bytes, 12, e.last_name);
    put_text(bytes, 24, e.alias);
    put_text(bytes, 48, e.data_phone);
    put_text(bytes, 64, e.home_phone);
    put_text(bytes, 80, e.dl_number);
    put_text(bytes, 98, e.entered_by);
    put_text(bytes, 124, e.bbs_id);
    for (int k = 0; k < 4; ++k) {
        // The four comments are 71 bytes wide and start at 133, 204, 275 and 346; the last one
        // ends at 416, just before the date at 417.
        put_text(bytes, size_t(133 + 71 * k), e.comments[k]);
    }
    put_text(bytes, 417, e.entry_date);
    return bytes;
}

// Records follow one another with no header or separator, so record n, counted from 0, starts at n
// * 426. An empty list gives an empty file.
std::string records_bytes(const std::vector<PestEntry>& entries) {
    std::string bytes;
    for (const PestEntry& e : entries) {
        bytes += record_bytes(e);
    }
    return bytes;
}

std::vector<PestEntry> numbered_entries(int count, const std::string& owner) {
    std::vector<PestEntry> entries;
    // The names count from 1 while field_at counts records from 0, so FIRST1 is in record 0.
    for (int i = 1; i <= count; ++i) {
        PestEntry e;
        e.first_name = "FIRST" + std::to_string(i);
        e.last_name = "LAST" + std::to_string(i);
        e.entered_by = owner;
        entries.push_back(e);
    }
    return entries;
}

int count_of(const std::string& haystack, const std::string& needle) {
    int n = 0;
    // Moving on by one character counts overlapping matches too: aa is found twice in aaa. The
    // needle must not be empty, or each position would count.
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

std::string field_at(const std::string& file, int record, int offset, int width) {
    size_t start = size_t(record) * 426 + size_t(offset);
    // A file that is too short gives a marker and not an empty text, so a test can tell a lost
    // record from a blank field. Record 1, offset 98, width 26 needs at least 550 bytes.
    if (start + size_t(width) > file.size()) {
        return "<missing>";
    }
    std::string field = file.substr(start, size_t(width));
    // A field filled to its full width has no NUL; find then returns npos and the whole width is
    // kept.
    return field.substr(0, field.find('\0'));
}

DoorVisit::DoorVisit(const std::string& caller, const BoardSetup& board_setup)
    : board(board_setup) {
    write_file(config_path, config_bytes(board));
    // Written even if the board's setup names another drop file; such a test adds its own file
    // before run_door.
    write_file("BBS\\DOOR.SYS", door_sys_bytes(caller));
    write_file("BLT\\README", "");
}

void DoorVisit::write_list(const std::vector<PestEntry>& entries) {
    write_file("PEST.DAT", records_bytes(entries));
}

// The caller's steps have to be set up before this call, which plays the whole visit and returns
// the door's exit code.
int DoorVisit::run_door() { return run(pest_main, {"PESTDOOR", config_path}); }

DoorVisit& DoorVisit::enter_main_menu() {
    wait_for_caller_text("> to continue  ");
    caller_types(" ");
    wait_for_caller_text("Pest List Command? > ");
    return *this;
}

// Waits for the menu's prompt, so it suits just a caller who is let in; a test of a refusal types
// the 4 itself and waits for the other text.
DoorVisit& DoorVisit::enter_add_edit_menu() {
    caller_types("4");
    wait_for_caller_text("Add/Edit Command? > ");
    return *this;
}

DoorVisit& DoorVisit::leave_add_edit_menu() {
    caller_types("Q");
    wait_for_caller_text("M a i n   M e n u");
    return *this;
}

// Has to start from the main menu. The bare Enter takes the default, Y, and the goodbye text is
// not waited for here.
DoorVisit& DoorVisit::quit() {
    caller_types("Q");
    wait_for_caller_text("Quit to BBS? (Y/n) > ");
    caller_types("\r");
    return *this;
}

// Gives the text as drawn on the caller's screen; tests of escape sequences look at
// line().received() instead.
std::string DoorVisit::caller_text() { return caller_screen().text(); }

}  // namespace pest_test
