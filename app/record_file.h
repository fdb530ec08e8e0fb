// pest.dat: the list loaded at start, each change applied to the file as it is now, views kept fresh.
#pragma once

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
