// The List manager's global state: configuration copies, run flags, the record list.
#pragma once

#include <cstdint>

#include "app/door_config.h"
#include "app/pest_record.h"
#include "door/door_state.h"

struct AppState {
    char sysop_name[caller_name_width];
    char editor_name_1[caller_name_width];
    char editor_name_2[caller_name_width];
    char edit_password[edit_password_width];
    char bulletin_path[bulletin_path_width];
    char graphic_bulletin_path[bulletin_path_width + 1];
    Flag door_started;
    Flag door_ended;

    PestRecord records[MAX_RECORDS];
    int16_t record_count;

    // pest.dat held records past the hundredth: they follow the list's
    // `stored_count` records in the file and every save carries them over.
    Flag overflow_records;
    int16_t stored_count;
};

extern AppState app_state;
