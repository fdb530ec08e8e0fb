// The List manager's global state: configuration copies, run flags, the record list.
#pragma once

#include <cstdint>

#include "app/door_config.h"
#include "app/pest_record.h"
#include "door/door_state.h"
#include "pc/dos.h"

struct AppState {
    char sysop_name[caller_name_width];
    char editor_name_1[caller_name_width];
    char editor_name_2[caller_name_width];
    char edit_password[edit_password_width];
    char bulletin_path[bulletin_path_width];
    char graphic_bulletin_path[bulletin_path_width + 1];
    Flag door_started;
    Flag door_ended;
    Flag caller_quit;  // the visit ends through the closing screen

    // What this visit did to the list, for the sysop's log.
    int16_t records_added;
    int16_t records_changed;
    int16_t records_deleted;

    PestRecord records[MAX_RECORDS];
    int16_t record_count;

    // What this node last read of pest.dat, which other nodes change too:
    // each slot's record as the file held it (an edit not saved yet differs
    // from it; sorting moves both alike), and the version of the file read.
    PestRecord seen_records[MAX_RECORDS];
    dos::FileVersion seen_version;
    // The list was sorted here since this node last wrote it: the next save
    // writes it in this order.
    Flag own_order;
    // A save took in other nodes' changes, which may have renumbered the
    // list, and the caller has not seen the whole list since.
    Flag list_changed_unseen;
};

extern AppState app_state;
