// pest.dat: the list loaded at start, each change applied to the file as it is now, views kept fresh.
#pragma once

#include <cstdint>

#include "app/pest_record.h"

// Fills app_state.records from pest.dat; a missing file is an empty list.
void load_records();

// The save of every change. Under the lock that every node takes, pest.dat is
// read as it is now and this node's change is applied to it: its edits to the
// records that still hold the bytes this node read, its addition appended,
// its deletion taken out. The result is written beside the old file and
// renamed over it, and becomes the list. An edit or deletion of a record that
// another node changed or deleted meanwhile is not applied, and the caller is
// told in one line. False when the file cannot be opened, locked or written:
// the error text shows, the file and the list stay as they were.
bool save_records();
// records[record_count] joins the list and is saved; it stays outside the
// list when the save fails or the file already holds MAX_RECORDS records
// (the caller is told so).
bool save_added_record();
// Takes record n (from 1) out of the list and saves that; when the save
// fails, the list is as before.
bool save_deleted_record(int n);

// Re-reads pest.dat when another node replaced it since this node last read
// it; when nothing changed it costs no read of the records. Edits not saved
// yet and this node's own order are kept.
void refresh_records();

// What one save did, for a program that tells it in its own words (the
// door's saves above show it to the caller).
enum class SaveOutcome {
    saved,
    merged,             // saved, with other nodes' changes taken in
    changed_elsewhere,  // an edit or the deletion was not applied
    list_full,          // an addition was not applied
    failed
};

// What became of each record of an addition of several.
enum class Addition : uint8_t {
    added,
    already_listed,
    no_room
};

// Whether two records stand for the same caller, as an addition of several asks.
using SameEntry = bool (*)(const PestRecord& a, const PestRecord& b);

// The `count` records past the list (records[record_count] on) join it in
// one save, after the records of the file, as many as it has room for at the
// save; with `same_entry`, one that stands for a record of the file (or an
// earlier one of the same addition) is left out. `results[i]` tells what
// became of each. record_count + count is at most MAX_RECORDS. Nothing is
// shown; the lock and the merge are save_records'.
SaveOutcome save_added_records_quietly(int count, SameEntry same_entry, Addition* results);
// save_deleted_record and save_records without a word to the caller.
SaveOutcome save_deleted_record_quietly(int n);
SaveOutcome save_records_quietly();
