// The sysop's log: one line per visit, appended to the file that PEST_LOG names.
#include "app/visit_log.h"

#include <cstdio>

#include "app/app_state.h"
#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "door/lifecycle/time_keeping.h"
#include "pc/dos.h"

namespace {

constexpr int log_line_size = 192;
// Nodes that end a visit at the same moment take turns at the file.
constexpr int open_attempts = 20;
constexpr unsigned retry_pause_ms = 50;
constexpr const char* log_setting = "PEST_LOG";

PROGRAM_DATA constinit char log_line[log_line_size] = {};
PROGRAM_DATA constinit char logged_name[sizeof door_state.caller_name] = {};
PROGRAM_DATA constinit char logged_node[sizeof door_state.node_number] = {};

// A visit that the machine's owner ended: the door's SIGTERM or SIGHUP.
const char* signal_ending() {
    switch (dos::end_request()) {
    case dos::EndRequest::shutdown: return "sigterm";
    case dos::EndRequest::hang_up: return "sighup";
    default: return nullptr;
    }
}

// How the visit ended, by exit_reason. A normal end without the caller
// quitting is the sysop's Ctrl-Break; an end from outside shows as a lost
// carrier.
const char* ending() {
    if (door_state.exit_reason == exit_carrier_lost && signal_ending() != nullptr)
        return signal_ending();
    switch (door_state.exit_reason) {
    case exit_normal: return app_state.caller_quit ? "quit" : "sysop";
    case exit_carrier_lost: return "carrier-lost";
    case exit_inactivity: return "inactivity";
    case exit_sysop: return "sysop";
    case exit_time_expired: return "time-used-up";
    case exit_hang_up: return "hang-up";
    }
    return "unknown";
}

// `text` without control characters or quotes, which would break the line
// apart, and without leading and trailing blanks.
void copy_for_log(char* field, int size, const char* text) {
    while (*text == ' ') ++text;
    int n = 0;
    for (; text[n] != 0 && n < size - 1; ++n) {
        unsigned char c = static_cast<unsigned char>(text[n]);
        field[n] = c < 0x20 || c == 0x7F ? '?' : c == '"' ? '\'' : char(c);
    }
    while (n > 0 && field[n - 1] == ' ') --n;
    field[n] = 0;
}

// Held so that no other node writes between the seek to the end and the
// line: their lines would overwrite each other.
bool open_for_appending(const char* path, dos::Handle& handle) {
    for (int attempt = 0; attempt < open_attempts; ++attempt) {
        uint16_t error = dos::open(path, dos::Access::write, dos::Share::deny_all, handle);
        if (error == dos::dos_ok) return true;
        if (error == dos::dos_file_not_found) return dos::create(path, handle) == dos::dos_ok;
        if (error != dos::dos_sharing_violation) return false;
        dos::delay(retry_pause_ms);
    }
    return false;
}

void append_to_log(const char* path, const char* line, uint16_t length) {
    dos::Handle handle = dos::no_handle;
    if (!open_for_appending(path, handle)) return;
    uint32_t position = 0;
    uint16_t done = 0;
    dos::seek(handle, 0, dos::SeekFrom::end, position);
    dos::write(handle, line, length, done);
    dos::close(handle);
}

}  // namespace

void log_visit() {
    const char* path = dos::getenv(log_setting);
    if (path == nullptr || *path == 0) return;
    const dos::Date date = dos::get_date();
    const dos::Time time = dos::get_time();
    copy_for_log(logged_name, int(sizeof logged_name), door_state.caller_name);
    copy_for_log(logged_node, int(sizeof logged_node), door_state.node_number);
    int n = std::snprintf(log_line,
                          sizeof log_line,
                          "%04u-%02u-%02u %02u:%02u:%02u node=%s caller=\"%s\" end=%s added=%d "
                          "changed=%d deleted=%d minutes=%d\n",
                          unsigned(date.year),
                          unsigned(date.month),
                          unsigned(date.day),
                          unsigned(time.hour),
                          unsigned(time.minute),
                          unsigned(time.second),
                          logged_node,
                          logged_name,
                          ending(),
                          int(app_state.records_added),
                          int(app_state.records_changed),
                          int(app_state.records_deleted),
                          int(door_minutes_used()));
    if (n <= 0) return;
    if (n >= log_line_size) n = log_line_size - 1;
    append_to_log(path, log_line, uint16_t(n));
}

void end_door_run() {
    door_exit();
    app_state.door_ended = 1;
    log_visit();
}
