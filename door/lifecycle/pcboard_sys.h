// PCBOARD.SYS: PCBoard's fixed-layout drop file in its two layouts, read and handed back.
#pragma once

#include <cstdint>

// Offsets in pcboard_record, newer layout.
namespace pcboard_new {
constexpr uint16_t display = 0;
constexpr uint16_t printer = 2;
constexpr uint16_t page_bell = 4;
constexpr uint16_t caller_alarm = 6;
constexpr uint16_t error_corrected = 9;
constexpr uint16_t graphics = 11;
constexpr uint16_t dte_speed = 13;
constexpr uint16_t connect_speed = 18;
constexpr uint16_t user_record = 23;
constexpr uint16_t first_name = 25;
constexpr uint16_t minutes_used = 54;
constexpr uint16_t logon_time = 56;
constexpr uint16_t time_credit = 78;
constexpr uint16_t full_name = 84;
constexpr uint16_t minutes_left = 109;
constexpr uint16_t node = 111;
constexpr uint16_t event_time = 112;
constexpr uint16_t layout_mark = 114;  // the colon of the event time
constexpr uint16_t event_active = 117;
constexpr uint16_t event_slides = 119;
constexpr uint16_t com_port = 125;
constexpr uint16_t caller_graphics = 128;
}  // namespace pcboard_new

// Offsets in pcboard_record, older layout.
namespace pcboard_old {
constexpr uint16_t connect_speed = 10;
constexpr uint16_t full_name = 14;
constexpr uint16_t first_name = 41;
constexpr uint16_t graphics = 56;
constexpr uint16_t user_record = 70;
constexpr uint16_t seconds_allowed = 76;  // Microsoft Binary Format single
constexpr uint16_t logon_time = 84;
constexpr uint16_t time_credit = 119;
constexpr uint16_t error_corrected = 125;
}  // namespace pcboard_old

constexpr uint16_t pcboard_blank_first = 9;  // bytes 9..127 are blanked for a log-off
constexpr uint16_t pcboard_blank_last = 127;

// Reads PCBOARD.SYS, opened read/write and exclusive, into door_state and
// keeps it open. Returns 0, 1 (cannot be opened), 2 (cannot be read, empty,
// or implausible) or 9.
int read_pcboard_sys(const char* path);

// Stores `value` little-endian at `offset` of pcboard_record.
void pcboard_put_word(uint16_t value, uint16_t offset);

// The integer part of a Microsoft Binary Format single-precision real, cut
// to 32 bits; 0 for exponent 0.
int32_t mbf_single_integer(const uint8_t bytes[4]);
