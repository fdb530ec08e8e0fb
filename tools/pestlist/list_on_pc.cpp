// pestlist's work on pest.dat, done by the door's own record code on a PC whose C: is the list's folder.
#include "tools/pestlist/list_on_pc.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_state.h"
#include "app/bulletins.h"
#include "app/record_file.h"
#include "door/door_state.h"
#include "pc/machine.h"

namespace pestlist {

namespace {

// What stands for the node number in pestlist's scratch file, PESTLST.$$$:
// no board's node is numbered so, so no node ever writes that file.
constexpr const char* scratch_node = "LST";

// Runs `body` as a DOS program on a PC of its own, its current drive C: the
// list's folder, as a node's PC is when the door starts in that folder.
int run_on_list_pc(const ListFolder& list, const std::function<int()>& body,
                   const std::string& drive_d = "") {
    pc::Machine machine;
    machine.map_drive('C', list.folder);
    if (!drive_d.empty()) machine.map_drive('D', drive_d);
    machine.set_current_drive('C');
    return machine.run_program([&] {
        copy_field(door_state.node_number, sizeof door_state.node_number, scratch_node);
        return body();
    });
}

std::vector<PestRecord> records_in_use() {
    return {app_state.records, app_state.records + app_state.record_count};
}

// Same first name, last name and data phone, letters in either case.
bool same_letters(const char* a, const char* b, int width) {
    int n = field_length(a, width);
    if (n != field_length(b, width)) return false;
    for (int i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y && std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

bool same_caller(const PestRecord& a, const PestRecord& b) {
    return same_letters(a.first_name, b.first_name, first_name_width) &&
           same_letters(a.last_name, b.last_name, last_name_width) &&
           same_letters(a.data_phone, b.data_phone, phone_width);
}

constexpr const char* bulletin_dos_path = "D:\\PESTBLT";
constexpr const char* graphic_bulletin_dos_path = "D:\\PESTBLTg";
constexpr const char* graphic_bulletin_file = "PESTBLTg";

}  // namespace

std::vector<PestRecord> read_list(const ListFolder& list) {
    std::vector<PestRecord> records;
    run_on_list_pc(list, [&] {
        load_records();
        records = records_in_use();
        return 0;
    });
    return records;
}

AdditionReport add_records(const ListFolder& list, const std::vector<PestRecord>& offered) {
    AdditionReport report;
    report.results.assign(offered.size(), Addition::no_room);
    run_on_list_pc(list, [&] {
        load_records();
        // Only records that are new to the list as read take a slot: the
        // array ends at MAX_RECORDS, and what does not fit there does not
        // fit the file either. The save looks again under its lock.
        std::vector<size_t> staged;
        const int listed = app_state.record_count;
        for (size_t i = 0; i < offered.size(); ++i) {
            bool known = false;
            for (int r = 0; r < listed + int(staged.size()) && !known; ++r)
                known = same_caller(app_state.records[r], offered[i]);
            if (known) {
                report.results[i] = Addition::already_listed;
            } else if (listed + int(staged.size()) < MAX_RECORDS) {
                app_state.records[listed + int(staged.size())] = offered[i];
                staged.push_back(i);
            }
        }
        std::vector<Addition> results(staged.size(), Addition::no_room);
        report.outcome =
            save_added_records_quietly(int(staged.size()), same_caller, results.data());
        bool refused = false;
        for (size_t a = 0; a < staged.size(); ++a) report.results[staged[a]] = results[a];
        for (Addition result : report.results) refused = refused || result == Addition::no_room;
        bool saved = report.outcome == SaveOutcome::saved || report.outcome == SaveOutcome::merged;
        if (refused && saved) report.outcome = SaveOutcome::list_full;
        return 0;
    });
    return report;
}

ChangeReport delete_record(const ListFolder& list, int n) {
    ChangeReport report;
    run_on_list_pc(list, [&] {
        load_records();
        report.found = n >= 1 && n <= app_state.record_count;
        if (!report.found) return 0;
        report.record = app_state.records[n - 1];
        report.outcome = save_deleted_record_quietly(n);
        return 0;
    });
    return report;
}

ChangeReport change_record(const ListFolder& list, int n,
                           const std::function<std::string(PestRecord&)>& change,
                           std::string& refusal) {
    ChangeReport report;
    run_on_list_pc(list, [&] {
        load_records();
        report.found = n >= 1 && n <= app_state.record_count;
        if (!report.found) return 0;
        refusal = change(app_state.records[n - 1]);
        if (!refusal.empty()) return 0;
        report.record = app_state.records[n - 1];
        report.outcome = save_records_quietly();
        return 0;
    });
    return report;
}

std::string ansi_bulletin(const ListFolder& list) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "pestlist-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return "";
    const fs::path scratch = pattern;
    run_on_list_pc(
        list,
        [] {
            load_records();
            copy_field(app_state.bulletin_path, bulletin_path_width, bulletin_dos_path);
            copy_field(app_state.graphic_bulletin_path,
                       bulletin_path_width + 1,
                       graphic_bulletin_dos_path);
            write_bulletins();
            return 0;
        },
        scratch.string());
    std::ifstream in(scratch / graphic_bulletin_file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return bytes;
}

}  // namespace pestlist
