// pest.dat shared by the nodes of a board: loading, one change applied per save under a lock, refreshing.
#include "app/record_file.h"

#include <cstring>

#include "app/app_state.h"
#include "app/locked_file.h"
#include "app/safe_file.h"
#include "app/visit_log.h"
#include "door/console/door_output.h"
#include "pc/dos.h"

namespace {

constexpr const char* record_file_name = "pest.dat";
constexpr unsigned message_pause_ms = 1500;

// A node that cannot get the save lock within five seconds gives up.
constexpr int lock_attempts = 100;

constexpr int16_t unmatched = -1;
constexpr int16_t deleted_here = -2;
constexpr int16_t none = -1;

// pest.dat as read at a save or refresh: its first MAX_RECORDS whole
// records, and how many whole records it holds in all.
PROGRAM_DATA constinit PestRecord file_records[MAX_RECORDS]{};
PROGRAM_DATA constinit int16_t file_count = 0;
PROGRAM_DATA constinit int32_t file_total = 0;

// Matching the list to the file: the slot that holds each file record
// (unmatched, deleted_here), the file record of each slot, and which slots
// hold an edit.
PROGRAM_DATA constinit int16_t slot_of_file[MAX_RECORDS]{};
PROGRAM_DATA constinit int16_t file_of_slot[MAX_RECORDS]{};
PROGRAM_DATA constinit Flag slot_edited[MAX_RECORDS]{};

// The merged list, in order: each entry from a file record, a slot, or both
// (a slot matched to its file record).
struct Placement {
    int16_t file_index;
    int16_t slot;
};
PROGRAM_DATA constinit Placement placements[MAX_RECORDS]{};
PROGRAM_DATA constinit int16_t placement_count = 0;

// The record being deleted, as this node holds it and as the file held it.
PROGRAM_DATA constinit PestRecord removed_record{};
PROGRAM_DATA constinit PestRecord removed_seen{};
// Records on their way into the new file: the merged list, then those past
// the hundredth carried over from the old file, as many as one DOS call moves.
constexpr int record_block_records = dos::largest_transfer / pest_record_size;
static_assert(record_block_records >= MAX_RECORDS);
PROGRAM_DATA constinit PestRecord record_block[record_block_records]{};

// Reads up to `count` whole records in one DOS call; how many came. A part
// of a record at the end of the file stays out.
int read_records(dos::Handle handle, PestRecord* records, int count) {
    uint16_t done = 0;
    if (dos::read(handle, records, uint16_t(count * pest_record_size), done) != dos::dos_ok) {
        return 0;
    }
    return done / pest_record_size;
}

// The list's free room filled from where the file stands, as read.
void take_records_from(dos::Handle handle) {
    int16_t& count = app_state.record_count;
    const int taken = read_records(handle, &app_state.records[count], MAX_RECORDS - count);
    for (int i = count; i < count + taken; ++i) {
        app_state.seen_records[i] = app_state.records[i];
    }
    count = int16_t(count + taken);
}

bool seek_to_record(dos::Handle handle, int32_t index) {
    uint32_t position = 0;
    return dos::seek(handle, index * pest_record_size, dos::SeekFrom::start, position) ==
           dos::dos_ok;
}

bool read_file_records(dos::Handle handle) {
    uint32_t size = 0;
    if (dos::seek(handle, 0, dos::SeekFrom::end, size) != dos::dos_ok ||
        !seek_to_record(handle, 0)) {
        return false;
    }
    file_total = int32_t(size / pest_record_size);
    const int wanted = file_total < MAX_RECORDS ? int(file_total) : MAX_RECORDS;
    file_count = int16_t(read_records(handle, file_records, wanted));
    if (file_count < wanted) {
        file_total = file_count;  // it shrank while being read
    }
    return true;
}

bool same_record(const PestRecord& a, const PestRecord& b) {
    return std::memcmp(&a, &b, sizeof(PestRecord)) == 0;
}

// The first file record not matched yet that holds `seen`; `hint` is tried first.
int16_t find_in_file(const PestRecord& seen, int hint) {
    if (hint >= 0 && hint < file_count && slot_of_file[hint] == unmatched &&
        same_record(file_records[hint], seen)) {
        return int16_t(hint);
    }
    for (int16_t j = 0; j < file_count; ++j) {
        if (slot_of_file[j] == unmatched && same_record(file_records[j], seen)) {
            return j;
        }
    }
    return unmatched;
}

// Matches the first `base_count` slots (the records this node read) and the
// record being deleted to the file. True when a change of this node found
// its record changed or gone.
bool match_list(int base_count, bool deleting) {
    bool changed_elsewhere = false;
    for (int j = 0; j < file_count; ++j) {
        slot_of_file[j] = unmatched;
    }
    if (deleting) {
        int16_t j = find_in_file(removed_seen, unmatched);
        if (j == unmatched) {
            changed_elsewhere = true;
        } else {
            slot_of_file[j] = deleted_here;
        }
    }
    for (int i = 0; i < base_count; ++i) {
        slot_edited[i] = !same_record(app_state.records[i], app_state.seen_records[i]);
        int16_t j = find_in_file(app_state.seen_records[i], i);
        file_of_slot[i] = j;
        if (j != unmatched) {
            slot_of_file[j] = int16_t(i);
        } else if (slot_edited[i]) {
            changed_elsewhere = true;
        }
    }
    return changed_elsewhere;
}

void place(int16_t file_index, int16_t slot) {
    if (placement_count < MAX_RECORDS) {
        placements[placement_count++] = {file_index, slot};
    }
}

// The merged order: the file's, or, when this node sorted, this node's
// records in its order and then those that other nodes added or changed.
void place_list(int base_count) {
    placement_count = 0;
    if (app_state.own_order) {
        for (int16_t i = 0; i < base_count; ++i) {
            if (file_of_slot[i] != unmatched) {
                place(file_of_slot[i], i);
            }
        }
        for (int16_t j = 0; j < file_count; ++j) {
            if (slot_of_file[j] == unmatched) {
                place(j, none);
            }
        }
        return;
    }
    for (int16_t j = 0; j < file_count; ++j) {
        if (slot_of_file[j] != deleted_here) {
            place(j, slot_of_file[j] >= 0 ? slot_of_file[j] : none);
        }
    }
}

// A merged record as this node holds it: its own edit or addition, else the file's.
const PestRecord& placed_record(const Placement& p) {
    if (p.slot != none && (p.file_index == none || slot_edited[p.slot])) {
        return app_state.records[p.slot];
    }
    return file_records[p.file_index];
}

// The merged list becomes the list. Each slot's seen record is what the
// file holds: all of it when the merged list was written, else the file
// record it came from.
void take_placements(bool written) {
    PestRecord* records = app_state.records;
    PestRecord* seen = app_state.seen_records;
    for (int r = 0; r < placement_count; ++r) {
        seen[r] = placed_record(placements[r]);
    }
    for (int r = 0; r < placement_count; ++r) {
        records[r] = seen[r];
        if (!written) {
            seen[r] = file_records[placements[r].file_index];
        }
    }
    app_state.record_count = placement_count;
}

// Records past the hundredth follow the list in the new file unchanged,
// copied a block at a time.
bool carry_overflow(dos::Handle old_file, SafeFile& file) {
    if (file_total <= MAX_RECORDS || !seek_to_record(old_file, MAX_RECORDS)) {
        return file_total <= MAX_RECORDS;
    }
    for (int32_t left = file_total - MAX_RECORDS; left > 0;) {
        int32_t wanted = left < record_block_records ? left : record_block_records;
        uint16_t done = 0;
        if (dos::read(old_file, record_block, uint16_t(wanted * pest_record_size), done) !=
            dos::dos_ok) {
            return false;
        }
        int32_t whole = done / pest_record_size;
        if (whole == 0) {
            return true;  // it shrank while being read
        }
        if (!file.write(record_block, uint32_t(whole) * pest_record_size)) {
            return false;
        }
        left -= whole;
    }
    return true;
}

// After a deletion the list takes the first of those records into its room.
void fill_from_overflow(dos::Handle old_file) {
    if (file_total <= MAX_RECORDS || app_state.record_count >= MAX_RECORDS ||
        !seek_to_record(old_file, MAX_RECORDS)) {
        return;
    }
    take_records_from(old_file);
}

bool write_placements(dos::Handle old_file, dos::FileVersion& version) {
    SafeFile file;
    if (!file.begin(record_file_name)) {
        return false;
    }
    for (int r = 0; r < placement_count; ++r) {
        record_block[r] = placed_record(placements[r]);
    }
    bool ok = file.write(record_block, uint32_t(placement_count) * pest_record_size);
    ok = ok && carry_overflow(old_file, file);
    return file.finish(ok, &version);
}

// Whether the merged list holds anything but this node's own records in
// their places: other nodes' additions, edits, deletions or order.
bool others_taken_in(int base_count) {
    int own = placement_count;
    while (own > 0 && placements[own - 1].file_index == none) --own;  // the additions
    if (own != base_count) return true;
    for (int r = 0; r < own; ++r) {
        if (placements[r].slot != r) return true;
    }
    return false;
}

// Whether the record of `slot` stands for one already placed in the merged list.
bool already_placed(int16_t slot, SameEntry same_entry) {
    for (int r = 0; r < placement_count; ++r) {
        if (same_entry(placed_record(placements[r]), app_state.records[slot])) {
            return true;
        }
    }
    return false;
}

// The additions after the merged list, as many as the file has room for.
// True when one was left out for want of room.
bool place_additions(int base_count, int count, SameEntry same_entry, Addition* results) {
    int32_t room = file_total >= MAX_RECORDS ? 0 : MAX_RECORDS - file_total;
    bool refused = false;
    for (int a = 0; a < count; ++a) {
        int16_t slot = int16_t(base_count + a);
        Addition result = Addition::added;
        if (same_entry != nullptr && already_placed(slot, same_entry)) {
            result = Addition::already_listed;
        } else if (room == 0) {
            result = Addition::no_room;
            refused = true;
        } else {
            place(none, slot);
            --room;
        }
        if (results != nullptr) {
            results[a] = result;
        }
    }
    return refused;
}

// `adding`: how many records at the end of the list are new.
SaveOutcome apply_change(int adding, bool deleting, SameEntry same_entry = nullptr,
                         Addition* results = nullptr) {
    dos::Handle handle = dos::no_handle;
    if (!open_locked(record_file_name, lock_attempts, handle)) {
        return SaveOutcome::failed;
    }
    int base_count = app_state.record_count - adding;
    bool ok = read_file_records(handle);
    bool changed_elsewhere = ok && match_list(base_count, deleting);
    bool full = false;
    bool merged = false;
    dos::FileVersion version{};
    if (ok) {
        place_list(base_count);
        full = place_additions(base_count, adding, same_entry, results);
        merged = others_taken_in(base_count);
        ok = write_placements(handle, version);
    }
    if (ok) {
        take_placements(true);
        fill_from_overflow(handle);
        app_state.seen_version = version;
        app_state.own_order = 0;
    }
    close_locked(handle);
    if (!ok) {
        return SaveOutcome::failed;
    }
    if (merged || changed_elsewhere) {
        app_state.list_changed_unseen = 1;
    }
    if (full) return SaveOutcome::list_full;
    if (changed_elsewhere) return SaveOutcome::changed_elsewhere;
    return merged ? SaveOutcome::merged : SaveOutcome::saved;
}

// Shown where the cursor stands, after the lock is given back.
bool report(SaveOutcome outcome) {
    switch (outcome) {
    case SaveOutcome::saved: return true;
    case SaveOutcome::changed_elsewhere:
        door_set_color(color_light_red);
        door_puts(" Record changed on another node");
        break;
    case SaveOutcome::merged:
        door_set_color(color_light_red);
        door_puts(" List changed on another node");
        break;
    case SaveOutcome::list_full:
        door_set_color(color_light_red);
        door_puts(" You've reached 100 Pests.  ");
        break;
    case SaveOutcome::failed:
        door_puts(" ERROR: Can't Open File PEST.DAT");
        log_failure("save", record_file_name);
        break;
    }
    dos::delay(message_pause_ms);
    return outcome != SaveOutcome::failed;
}

}  // namespace

void load_records() {
    app_state.record_count = 0;
    app_state.own_order = 0;
    app_state.seen_version = {};
    dos::Handle handle = dos::no_handle;
    if (dos::open(record_file_name, dos::Access::read, dos::Share::deny_none, handle) !=
        dos::dos_ok) {
        return;
    }
    take_records_from(handle);
    dos::file_version(handle, app_state.seen_version);
    dos::close(handle);
}

bool save_records() { return report(save_records_quietly()); }

SaveOutcome save_records_quietly() { return apply_change(0, false); }

SaveOutcome save_added_records_quietly(int count, SameEntry same_entry, Addition* results) {
    app_state.record_count = int16_t(app_state.record_count + count);
    SaveOutcome outcome = apply_change(count, false, same_entry, results);
    if (outcome == SaveOutcome::failed) {
        app_state.record_count = int16_t(app_state.record_count - count);
    }
    return outcome;
}

bool save_added_record() { return report(save_added_records_quietly(1, nullptr, nullptr)); }

bool save_deleted_record(int n) { return report(save_deleted_record_quietly(n)); }

SaveOutcome save_deleted_record_quietly(int n) {
    PestRecord* records = app_state.records;
    PestRecord* seen = app_state.seen_records;
    removed_record = records[n - 1];
    removed_seen = seen[n - 1];
    --app_state.record_count;
    for (int i = n - 1; i < app_state.record_count; ++i) {
        records[i] = records[i + 1];
        seen[i] = seen[i + 1];
    }
    SaveOutcome outcome = apply_change(0, true);
    if (outcome == SaveOutcome::failed) {
        for (int i = app_state.record_count; i > n - 1; --i) {
            records[i] = records[i - 1];
            seen[i] = seen[i - 1];
        }
        records[n - 1] = removed_record;
        seen[n - 1] = removed_seen;
        ++app_state.record_count;
    }
    return outcome;
}

void refresh_records() {
    dos::Handle handle = dos::no_handle;
    if (dos::open(record_file_name, dos::Access::read, dos::Share::deny_none, handle) !=
        dos::dos_ok) {
        return;
    }
    dos::FileVersion version{};
    if (dos::file_version(handle, version) == dos::dos_ok &&
        !dos::same_version(version, app_state.seen_version) && read_file_records(handle)) {
        match_list(app_state.record_count, false);
        place_list(app_state.record_count);
        take_placements(false);
        app_state.seen_version = version;
    }
    dos::close(handle);
}
