// The PCBoard users file: the caller's record, read at start and held open.
#pragma once

#include <cstdint>

constexpr uint16_t users_record_size_new = 400;
constexpr uint16_t users_record_size_old = 256;

// Offsets in users_record.
namespace users_field {
constexpr uint16_t city = 25;
constexpr uint16_t city_width = 24;
constexpr uint16_t security_level = 107;
}  // namespace users_field

// Reads the record of user_record_number from the users file at `path`.
// Returns 0, 4 (cannot be opened), 5 (record not reachable), 6 (cannot be
// read) or 9. The file stays open in door_state.users_file.
int read_users_record(const char* path);
