// The PCBoard users file: the caller's record, read at start and held open.
#include "door/lifecycle/users_file.h"

#include "door/door_state.h"
#include "pc/dos.h"

namespace {

// Fetches the caller's record by number and takes the city and security level from it. The record
// number and layout flag must already be in door_state. Failures after opening close the file and
// reset its handle; success keeps it open, positioned at the record.
void close_users_file() {
    dos::close(door_state.users_file);
    door_state.users_file = dos::no_handle;
}

}  // namespace

int read_users_record(const char* path) {
    dos::Handle handle = dos::no_handle;
    if (dos::open(path, dos::Access::read_write, dos::Share::deny_none, handle) != dos::dos_ok)
        return 4;
    door_state.users_file = handle;

    int32_t record_size =
        door_state.pcboard_old_format == 1 ? users_record_size_old : users_record_size_new;
    // Records count from 1: number 3 starts at 800 in the newer layout, 512 in the older. Number 0
    // gives a negative start and returns 5.
    int32_t start = (int32_t(door_state.user_record_number) - 1) * record_size;
    uint32_t position = 0;
    if (start < 0 || dos::seek(handle, start, dos::SeekFrom::start, position) != dos::dos_ok) {
        close_users_file();
        return 5;
    }
    uint16_t done = 0;
    if (dos::read(handle, door_state.users_record, users_record_size, done) != dos::dos_ok ||
        done == 0) {
        close_users_file();
        return 6;
    }
    dos::seek(handle, start, dos::SeekFrom::start, position);

    // The city without its trailing blanks; a blank one is a single space.
    uint16_t end = users_field::city + users_field::city_width;
    // A short read is accepted: 30 bytes leave 5 for the city, and 25 or fewer leave none.
    if (end > done) end = done > users_field::city ? done : users_field::city;
    while (end > users_field::city && door_state.users_record[end - 1] == ' ') --end;
    uint16_t n = uint16_t(end - users_field::city);
    for (uint16_t i = 0; i < n; ++i)
        door_state.caller_city[i] = char(door_state.users_record[users_field::city + i]);
    if (n == 0) door_state.caller_city[n++] = ' ';
    door_state.caller_city[n] = 0;

    // Offset 107 needs at least 108 bytes; otherwise the level keeps its earlier value.
    if (door_state.pcboard_old_format == 0 && done > users_field::security_level)
        door_state.caller_security_level = door_state.users_record[users_field::security_level];
    return 0;
}
