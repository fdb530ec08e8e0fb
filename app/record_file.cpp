// pest.dat: loading the list and replacing the file safely on every save.
#include "app/record_file.h"

#include "app/app_state.h"
#include "app/safe_file.h"
#include "door/console/door_output.h"
#include "pc/dos.h"

namespace {

constexpr const char* record_file_name = "pest.dat";
constexpr unsigned save_error_pause_ms = 1500;

// Scratch space for carrying the records past the hundredth over.
PROGRAM_DATA constinit PestRecord overflow_buffer{};

bool read_whole_record(dos::Handle handle, PestRecord& record) {
    uint16_t done = 0;
    return dos::read(handle, &record, pest_record_size, done) == dos::dos_ok &&
           done == pest_record_size;
}

// Copies the whole records that follow the list in the old file.
bool copy_overflow_records(SafeFile& file) {
    dos::Handle old_file = dos::no_handle;
    if (dos::open(record_file_name, dos::Access::read, dos::Share::deny_none, old_file) !=
        dos::dos_ok) {
        return true;  // nothing left to carry over
    }
    uint32_t position = 0;
    bool ok = dos::seek(old_file,
                        int32_t(app_state.stored_count) * pest_record_size,
                        dos::SeekFrom::start,
                        position) == dos::dos_ok;
    while (ok && read_whole_record(old_file, overflow_buffer)) {
        ok = file.write(&overflow_buffer, pest_record_size);
    }
    dos::close(old_file);
    return ok;
}

bool write_record_file() {
    SafeFile file;
    if (!file.begin(record_file_name)) {
        return false;
    }
    bool ok = file.write(app_state.records, uint32_t(app_state.record_count) * pest_record_size);
    if (ok && app_state.overflow_records) {
        ok = copy_overflow_records(file);
    }
    return file.finish(ok);
}

}  // namespace

void load_records() {
    app_state.record_count = 0;
    app_state.stored_count = 0;
    app_state.overflow_records = 0;
    dos::Handle handle = dos::no_handle;
    if (dos::open(record_file_name, dos::Access::read, dos::Share::deny_none, handle) !=
        dos::dos_ok) {
        return;
    }
    while (app_state.record_count < MAX_RECORDS &&
           read_whole_record(handle, app_state.records[app_state.record_count])) {
        ++app_state.record_count;
    }
    if (app_state.record_count == MAX_RECORDS && read_whole_record(handle, overflow_buffer)) {
        app_state.overflow_records = 1;
    }
    app_state.stored_count = app_state.record_count;
    dos::close(handle);
}

bool save_records() {
    if (!write_record_file()) {
        door_puts(" ERROR: Can't Open File PEST.DAT");
        dos::delay(save_error_pause_ms);
        return false;
    }
    app_state.stored_count = app_state.record_count;
    return true;
}
