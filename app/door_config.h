// The door's configuration record: 205 bytes of fixed-width NUL-terminated texts.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int drop_file_path_width = 25;
constexpr int bbs_name_width = 63;
constexpr int caller_name_width = 26;  // sysop and editor names
constexpr int edit_password_width = 9;
constexpr int bulletin_path_width = 25;
constexpr int config_reserved_width = 5;

struct DoorConfig {
    char drop_file_path[drop_file_path_width];
    char bbs_name[bbs_name_width];
    char sysop_name[caller_name_width];
    char editor_name_1[caller_name_width];
    char editor_name_2[caller_name_width];
    char edit_password[edit_password_width];
    char bulletin_path[bulletin_path_width];
    char reserved[config_reserved_width];
};

constexpr int door_config_size = 205;
static_assert(sizeof(DoorConfig) == door_config_size);

// The text fields by name, for tools that show and change them.
struct DoorConfigField {
    const char* name;
    uint16_t offset;
    uint16_t width;
};

constexpr int door_config_field_count = 7;
constexpr DoorConfigField door_config_fields[door_config_field_count] = {
    {"drop_file_path", offsetof(DoorConfig, drop_file_path), drop_file_path_width},
    {"bbs_name", offsetof(DoorConfig, bbs_name), bbs_name_width},
    {"sysop_name", offsetof(DoorConfig, sysop_name), caller_name_width},
    {"editor_name_1", offsetof(DoorConfig, editor_name_1), caller_name_width},
    {"editor_name_2", offsetof(DoorConfig, editor_name_2), caller_name_width},
    {"edit_password", offsetof(DoorConfig, edit_password), edit_password_width},
    {"bulletin_path", offsetof(DoorConfig, bulletin_path), bulletin_path_width},
};
static_assert(offsetof(DoorConfig, bbs_name) == 25);
static_assert(offsetof(DoorConfig, sysop_name) == 88);
static_assert(offsetof(DoorConfig, editor_name_1) == 114);
static_assert(offsetof(DoorConfig, editor_name_2) == 140);
static_assert(offsetof(DoorConfig, edit_password) == 166);
static_assert(offsetof(DoorConfig, bulletin_path) == 175);
static_assert(offsetof(DoorConfig, reserved) == 200);

// Reads the record from the file at `path` through DOS. Bytes past the end of
// a short file read as NUL, so its missing fields are empty; `bytes_read`,
// when given, tells how many the file had (up to the record's size). False
// when the file cannot be opened; `open_error`, when given, gets the DOS
// error of the open (dos_ok when it opened).
bool read_door_config(const char* path, DoorConfig& config, uint16_t* bytes_read = nullptr,
                      uint16_t* open_error = nullptr);
