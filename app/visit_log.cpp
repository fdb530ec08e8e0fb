// The sysop's log: one line per event, appended whole to the file that PEST_LOG names.
#include "app/visit_log.h"

#include <cstdarg>
#include <cstdio>

#include "app/app_state.h"
#include "app/locked_file.h"
#include "app/pest_record.h"
#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "door/lifecycle/time_keeping.h"
#include "pc/dos.h"

namespace {

// Room for a failed start's message with a drop file's Linux path.
constexpr int logged_text_size = 4352;
constexpr int log_line_size = logged_text_size + 256;
// Nodes that end a visit at the same moment take turns at the file; one
// that cannot get its turn within 30 seconds gives up and says so.
constexpr int turn_attempts = 600;
constexpr const char* log_setting = "PEST_LOG";
constexpr const char* stamp_format = "%04u-%02u-%02u %02u:%02u:%02u";
constexpr const char* began_format = "%04u-%02u-%02uT%02u:%02u:%02u";
constexpr int stamp_size = 32;  // room for any 16-bit year and 8-bit fields
constexpr int32_t seconds_per_day = 86400;

// The line, after one byte of room for the line feed that ends a torn tail.
PROGRAM_DATA constinit char log_line[log_line_size + 1] = {};
PROGRAM_DATA constinit char logged_name[sizeof door_state.caller_name] = {};
PROGRAM_DATA constinit char logged_node[sizeof door_state.node_number] = {};
PROGRAM_DATA constinit char logged_text[logged_text_size] = {};
PROGRAM_DATA constinit char began_stamp[stamp_size] = {};
PROGRAM_DATA constinit char event_stamp[stamp_size] = {};
PROGRAM_DATA constinit dos::Date began_date{};
PROGRAM_DATA constinit dos::Time began_time{};
PROGRAM_DATA constinit dos::Date ended_date{};
PROGRAM_DATA constinit dos::Time ended_time{};
PROGRAM_DATA constinit Flag began_noted = 0;

// A visit that the machine's owner ended: the door's SIGTERM or SIGHUP.
const char* signal_ending() {
    for (const SignalEnd& end : signal_ends) {
        if (end.request == dos::end_request()) return end.name;
    }
    return nullptr;
}

// How the visit ended, as the log names it. An end from outside shows as a
// lost carrier.
const char* ending() {
    if (door_state.exit_reason == exit_carrier_lost && signal_ending() != nullptr)
        return signal_ending();
    if (door_state.exit_reason == exit_normal && app_state.caller_quit) return visit_end_quit;
    for (const VisitEnd& end : visit_ends) {
        if (end.reason == door_state.exit_reason) return end.name;
    }
    return visit_end_unknown;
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

// Days from 1 January 1970 to the date (proleptic Gregorian calendar).
int32_t days_of(const dos::Date& date) {
    int32_t year = int32_t(date.year) - (date.month <= 2 ? 1 : 0);
    int32_t era = (year >= 0 ? year : year - 399) / 400;
    int32_t year_of_era = year - era * 400;
    int32_t month = date.month > 2 ? date.month - 3 : date.month + 9;
    int32_t day_of_year = (153 * month + 2) / 5 + date.day - 1;
    int32_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

int32_t seconds_of(const dos::Date& date, const dos::Time& time) {
    return days_of(date) * seconds_per_day + time.hour * 3600 + time.minute * 60 + time.second;
}

// Whether the file's last byte is not a line feed: a line torn by a crash.
bool ends_mid_line(dos::Handle handle, uint32_t size) {
    if (size == 0) return false;
    uint32_t position = 0;
    char last = 0;
    uint16_t done = 0;
    return dos::seek(handle, int32_t(size - 1), dos::SeekFrom::start, position) != dos::dos_ok ||
           dos::read(handle, &last, 1, done) != dos::dos_ok || done != 1 || last != '\n';
}

// Appends the line whole, on a line of its own, or leaves the file as it was.
bool append_whole(dos::Handle handle, int length) {
    uint32_t size = 0;
    if (dos::seek(handle, 0, dos::SeekFrom::end, size) != dos::dos_ok) return false;
    const char* text = log_line + 1;
    if (ends_mid_line(handle, size)) {
        log_line[0] = '\n';
        text = log_line;
        ++length;
    }
    uint32_t position = 0;
    uint16_t done = 0;
    bool whole = dos::seek(handle, int32_t(size), dos::SeekFrom::start, position) == dos::dos_ok &&
                 dos::write(handle, text, uint16_t(length), done) == dos::dos_ok && done == length;
    if (!whole) {
        // A write of no bytes cuts the file back where the line began.
        dos::seek(handle, int32_t(size), dos::SeekFrom::start, position);
        dos::write(handle, text, 0, done);
    }
    return whole;
}

void say_on_report(const char* text) {
    uint16_t done = 0;
    dos::write(dos::stdaux_handle, text, uint16_t(field_length(text, log_line_size + 1)), done);
}

void append_to_log(const char* path, int length) {
    dos::Handle handle = dos::no_handle;
    bool written = open_locked(path, turn_attempts, handle);
    if (written) {
        written = append_whole(handle, length);
        close_locked(handle);
    }
    if (!written) {
        say_on_report("PEST_LOG: this line could not be written to ");
        say_on_report(path);
        say_on_report(": ");
        say_on_report(log_line + 1);
    }
}

// Formats `format` after the line's first `n` bytes; returns the line's
// new length, at most log_line_size.
__attribute__((format(printf, 2, 3))) int add_to_line(int n, const char* format, ...) {
    va_list values;
    va_start(values, format);
    int written = std::vsnprintf(log_line + 1 + n, size_t(log_line_size - n), format, values);
    va_end(values);
    if (written < 0) return n;
    return n + written < log_line_size ? n + written : log_line_size;
}

void format_stamp(char* text, const char* format, const dos::Date& date, const dos::Time& time) {
    std::snprintf(text,
                  stamp_size,
                  format,
                  unsigned(date.year),
                  unsigned(date.month),
                  unsigned(date.day),
                  unsigned(time.hour),
                  unsigned(time.minute),
                  unsigned(time.second));
}

// The line's head: the time of the event, the node and the caller. Returns
// its length, or 0 without PEST_LOG.
int begin_line() {
    const char* path = dos::getenv(log_setting);
    if (path == nullptr || *path == 0) return 0;
    ended_date = dos::get_date();
    ended_time = dos::get_time();
    if (!began_noted) {
        began_date = ended_date;
        began_time = ended_time;
    }
    copy_for_log(logged_name, int(sizeof logged_name), door_state.caller_name);
    copy_for_log(logged_node, int(sizeof logged_node), door_state.node_number);
    format_stamp(event_stamp, stamp_format, ended_date, ended_time);
    return add_to_line(0, "%s node=%s caller=\"%s\"", event_stamp, logged_node, logged_name);
}

// Ends the line begun and appends it.
void finish_line(int n) {
    if (n <= 0) return;
    if (n >= log_line_size - 1) n = log_line_size - 2;
    log_line[1 + n] = '\n';
    log_line[2 + n] = 0;
    append_to_log(dos::getenv(log_setting), n + 1);
}

}  // namespace

void note_visit_start() {
    began_date = dos::get_date();
    began_time = dos::get_time();
    began_noted = 1;
}

void log_visit() {
    int n = begin_line();
    if (n == 0) return;
    format_stamp(began_stamp, began_format, began_date, began_time);
    int32_t seconds = seconds_of(ended_date, ended_time) - seconds_of(began_date, began_time);
    finish_line(
        add_to_line(n,
                    " end=%s added=%d changed=%d deleted=%d minutes=%d began=%s seconds=%ld",
                    ending(),
                    int(app_state.records_added),
                    int(app_state.records_changed),
                    int(app_state.records_deleted),
                    int(door_minutes_used()),
                    began_stamp,
                    long(seconds < 0 ? 0 : seconds)));
}

void log_failure(const char* what, const char* file) {
    int n = begin_line();
    if (n == 0) return;
    copy_for_log(logged_text, logged_text_size, file);
    finish_line(add_to_line(n, " failed=%s file=\"%s\"", what, logged_text));
}

void log_failed_start(int exit_code, const char* message) {
    int n = begin_line();
    if (n == 0) return;
    copy_for_log(logged_text, logged_text_size, message);
    finish_line(add_to_line(n, " failed=start exit=%d message=\"%s\"", exit_code, logged_text));
}

void end_door_run() {
    door_exit();
    app_state.door_ended = 1;
    log_visit();
}
