// The caller's minutes: clock texts, minutes used and left, the event cut, the time limit.
#include "door/lifecycle/time_keeping.h"

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "door/lifecycle/drop_file_text.h"
#include "door/lifecycle/pcboard_sys.h"
#include "pc/dos.h"

namespace {

// Counts the call in whole minutes by comparing clock texts: the start time is stored once, later
// readings are set against it, and the difference comes off minutes_left_at_start.
// door_start_clock must therefore run before minutes are counted. Event distances use current_time
// as last read, so a fresh reading has to come first. Credit is kept apart in time_adjustment and
// joins the minutes left only when a limit is tested. The flag here is set once and not cleared.
PROGRAM_DATA constinit bool time_check_stopped = false;

void two_digits(char* at, unsigned value) {
    at[0] = char('0' + value / 10 % 10);
    at[1] = char('0' + value % 10);
}

// "aa?bb?cc" with `separator` for ?, into a 9-byte clock text.
void clock_text(char* buffer, unsigned a, unsigned b, unsigned c, char separator) {
    two_digits(buffer, a);
    buffer[2] = separator;
    two_digits(buffer + 3, b);
    buffer[5] = separator;
    two_digits(buffer + 6, c);
    buffer[8] = 0;
}

// A difference of two clock readings; a negative one passed midnight.
int wrapped(int minutes) { return minutes < 0 ? minutes + minutes_per_day : minutes; }

// The pcboard_new offsets fit only this layout; in an older record the same positions belong to
// other data.
bool newer_pcboard() {
    return door_state.drop_file_kind == DropFileKind::pcboard_sys &&
           door_state.pcboard_old_format == 0;
}

// An event that slides gives way to the caller, so only an active, fixed one limits the time.
bool event_may_cut() { return door_state.event_active == 1 && door_state.event_slides != 1; }

void warn_time_adjusted() {
    door_newline();
    door_set_color(color_light_red);
    door_puts(door_state.door_messages[message_event_warning]);
}

}  // namespace

void clock_time_text(char* buffer) {
    dos::Time now = dos::get_time();
    clock_text(buffer, now.hour, now.minute, now.second, ':');
}

void clock_date_text(char* buffer) {
    dos::Date today = dos::get_date();
    // Two digits whatever the century: 2100 is written 00.
    unsigned year = today.year >= 2000 ? today.year - 2000u : today.year - 1900u;
    clock_text(buffer, today.month, today.day, year, '/');
}

// "14:35" gives 14 * 60 + 35 = 875. Seconds are ignored, and a text of three characters or fewer
// has minute 0.
int minutes_of_day(const char* text) {
    size_t length = bounded_length(text, 5);
    int hour = read_number(text, length < 2 ? length : 2);
    int minute = length > 3 ? read_number(text + 3, length - 3) : 0;
    return hour * 60 + minute;
}

void door_start_clock() {
    clock_date_text(door_state.today_date);
    clock_time_text(door_state.current_time);
    clock_time_text(door_state.start_time);
}

int16_t door_minutes_used() {
    clock_time_text(door_state.current_time);
    // From 23:50 to 00:10 is 10 - 1430 = -1420, wrapped to 20. A run of a full day starts again at
    // 0.
    return int16_t(
        wrapped(minutes_of_day(door_state.current_time) - minutes_of_day(door_state.start_time)));
}

int16_t door_minutes_left() {
    return int16_t(door_state.minutes_left_at_start - door_minutes_used());
}

void door_check_time() {
    if (time_check_stopped) return;
    int16_t left = door_minutes_left();
    // The stored word leaves out time_adjustment, which has its own field in the record.
    if (newer_pcboard()) pcboard_put_word(uint16_t(left), pcboard_new::minutes_left);
    // A value of 0 still passes: the caller keeps the whole of the last minute.
    if (left + door_state.time_adjustment < 0) {
        door_state.door_abort = 1;
        door_state.exit_reason = exit_time_expired;
    }
}

void stop_time_check() { time_check_stopped = true; }

int16_t minutes_until_event() {
    return int16_t(
        wrapped(minutes_of_day(door_state.event_time) - minutes_of_day(door_state.current_time)));
}

void adjust_for_event() {
    if (newer_pcboard() && event_may_cut()) {
        // With 60 minutes left and the event 45 away, over is 15 and 45 remain.
        int over = door_state.minutes_left_at_start - minutes_until_event();
        if (over > 0) {
            door_state.minutes_left_at_start = int16_t(door_state.minutes_left_at_start - over);
            warn_time_adjusted();
        }
    }
    // From here time_adjustment counts only minutes given during the run. A second call would
    // overwrite the credit saved here.
    door_state.time_credit = door_state.time_adjustment;
    door_state.time_adjustment = 0;
}

void compute_old_format_minutes_left() {
    clock_time_text(door_state.current_time);
    // A logon at 23:50 read at 00:20 makes 30 minutes, so 60 allowed leave 30.
    int since_logon =
        wrapped(minutes_of_day(door_state.current_time) - minutes_of_day(door_state.logon_time));
    door_state.minutes_left_at_start = int16_t(door_state.time_allowed - since_logon);
}

void add_time_credit(int16_t minutes) {
    if (door_state.drop_file_kind != DropFileKind::pcboard_sys) return;
    door_state.time_adjustment = int16_t(door_state.time_adjustment + minutes);
    if (event_may_cut()) {
        // door_minutes_left also refreshes current_time, which minutes_until_event uses next; keep
        // this order.
        int total = door_minutes_left() + door_state.time_adjustment;
        int until_event = minutes_until_event();
        if (total > until_event) {
            // With 30 left, 30 granted and the event 45 away, the total of 60 is 15 over, so the
            // credit drops to 15.
            door_state.time_adjustment =
                int16_t(door_state.time_adjustment - (total - until_event));
            warn_time_adjusted();
        }
    }
    uint16_t offset =
        door_state.pcboard_old_format == 1 ? pcboard_old::time_credit : pcboard_new::time_credit;
    pcboard_put_word(uint16_t(door_state.time_adjustment), offset);
}
