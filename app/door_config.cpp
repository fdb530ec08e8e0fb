// Reading the configuration record through DOS.
#include "app/door_config.h"

#include "pc/dos.h"

// Loads the configuration in one open, read and close; only a failed open makes it return false.
bool read_door_config(const char* path, DoorConfig& config, uint16_t* bytes_read,
                      uint16_t* open_error) {
    config = DoorConfig{};
    dos::Handle handle = dos::no_handle;
    uint16_t opened = dos::open(path, dos::Access::read, dos::Share::deny_none, handle);
    if (open_error != nullptr) *open_error = opened;
    if (opened != dos::dos_ok) {
        return false;
    }
    uint16_t done = 0;
    uint16_t error = dos::read(handle, &config, door_config_size, done);
    dos::close(handle);
    if (error != dos::dos_ok) {
        // A failed read may have filled part of the record, so it is emptied again and counted as
        // 0 bytes.
        config = DoorConfig{};
        done = 0;
    }
    if (bytes_read != nullptr) *bytes_read = done;
    return true;
}
