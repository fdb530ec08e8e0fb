// Taking turns at a shared file with the region lock of DOS function 5Ch.
#include "app/locked_file.h"

namespace {

// Another node holds the file open without sharing, or made it meanwhile.
bool held_elsewhere(uint16_t error) {
    return error == dos::dos_sharing_violation || error == dos::dos_file_exists;
}

}  // namespace

bool open_locked(const char* path, int attempts, dos::Handle& handle) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) {
            dos::delay(turn_retry_ms);
        }
        uint16_t result = dos::open(path, dos::Access::read_write, dos::Share::deny_none, handle);
        if (result == dos::dos_file_not_found) {
            result = dos::create_new(path, handle);
        }
        if (held_elsewhere(result)) {
            continue;
        }
        if (result != dos::dos_ok) {
            return false;
        }
        if (dos::lock(handle, turn_lock_offset, turn_lock_length) == dos::dos_ok) {
            return true;
        }
        dos::close(handle);
    }
    handle = dos::no_handle;
    return false;
}

void close_locked(dos::Handle handle) {
    dos::unlock(handle, turn_lock_offset, turn_lock_length);
    dos::close(handle);
}
