// The caller's minutes: clock texts, minutes used and left, the event cut, the time limit.
#pragma once

#include <cstdint>

constexpr int minutes_per_day = 1440;
constexpr int clock_text_size = 9;  // HH:MM:SS or MM/DD/YY and a NUL

// Reads the DOS clock as HH:MM:SS into a 9-byte buffer.
void clock_time_text(char* buffer);
// Reads the DOS date as MM/DD/YY into a 9-byte buffer.
void clock_date_text(char* buffer);
// Hour * 60 + minute of a text that starts HH?MM.
int minutes_of_day(const char* text);

// Reads the clock into today_date, current_time and start_time.
void door_start_clock();
// Minutes since the start minute (0..1439); reads the clock into current_time.
int16_t door_minutes_used();
// minutes_left_at_start - door_minutes_used.
int16_t door_minutes_left();
// The time-limit check of every key poll: stores the minutes left in a newer
// PCBOARD.SYS and ends the run with exit_time_expired once they are gone.
void door_check_time();
// From door_exit on, door_check_time does nothing: the minutes left are
// handed back, and a run whose time is gone must still drain its last text.
void stop_time_check();
// Minutes from current_time (as last read) to event_time, 0..1439.
int16_t minutes_until_event();
// Cuts the caller's minutes for an upcoming PCBoard event; moves the drop
// file's credit minutes from time_adjustment to time_credit.
void adjust_for_event();
// Older PCBOARD.SYS: minutes_left_at_start from time_allowed and logon_time.
void compute_old_format_minutes_left();
// Gives the caller more (or fewer) minutes during a PCBoard run.
void add_time_credit(int16_t minutes);
