// A caller's visit to the Pest List Door on a virtual PC: the board's files and the door started on them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scenario.h"

namespace pest_test {

// The configuration record's texts.
struct BoardSetup {
    std::string drop_file_path = "C:\\BBS\\DOOR.SYS";
    std::string bbs_name = "The Hive";
    std::string sysop_name = "JOHN DOE";
    std::string editor_name_1;
    std::string editor_name_2;
    std::string edit_password;
    std::string bulletin_path = "C:\\BLT\\PESTBLT";
};

// One entry of pest.dat as the test writes it.
struct PestEntry {
    std::string first_name;
    std::string last_name;
    std::string entered_by = "JOHN DOE";
    std::string entry_date = "03/05/92";
    std::string data_phone = "N/A";
    std::string home_phone = "N/A";
    std::string bbs_id = "N/A";
    std::string alias = "N/A";
    std::string dl_number = "N/A";
    std::string comments[4];
};

// The 205 bytes of the configuration record, each text at its offset.
std::string config_bytes(const BoardSetup& board);
// A 31-line DOOR.SYS for a caller with ANSI on COM1 (`port` 0: a local call).
std::string door_sys_bytes(const std::string& caller_name, int port = 1, int minutes_left = 60);
// The 426 bytes of a record, each field at its offset.
std::string record_bytes(const PestEntry& entry);
std::string records_bytes(const std::vector<PestEntry>& entries);
// `count` records named FIRSTn LASTn, entered by `owner`.
std::vector<PestEntry> numbered_entries(int count, const std::string& owner = "JOHN DOE");

// How often `needle` stands in `haystack`.
int count_of(const std::string& haystack, const std::string& needle);

// A record's field as a text (up to its NUL) from pest.dat's bytes.
std::string field_at(const std::string& file, int record, int offset, int width);

// A folder where the door would write the file `dos_name` on drive C:, so
// that replacing it fails.
inline void block_file(Scenario& visit, const std::string& dos_name) {
    std::filesystem::create_directory(visit.drive_c() / dos_name);
}

constexpr const char* config_path = "C:\\DOORS\\PEST.CFG";

// A scenario with the board's files written: configuration, DOOR.SYS for
// `caller`, and pest.dat when `entries` is given.
class DoorVisit : public Scenario {
  public:
    explicit DoorVisit(const std::string& caller = "MARY ROE", const BoardSetup& board = {});
    void write_list(const std::vector<PestEntry>& entries);
    // Runs the door with the configuration file as its one argument.
    int run_door();
    // From the title screen into the main menu's prompt.
    DoorVisit& enter_main_menu();
    // Through "4" into the Add/Edit menu (no password configured).
    DoorVisit& enter_add_edit_menu();
    // From the Add/Edit menu back to the main menu.
    DoorVisit& leave_add_edit_menu();
    // Quits through "Q" and Enter, up to the end of the run.
    DoorVisit& quit();
    // The caller's screen as text, for failure messages.
    std::string caller_text();

    BoardSetup board;
};

}  // namespace pest_test
