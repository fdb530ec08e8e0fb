// Pieces of text that the door's screens share: runs of blanks, rules, the title head, bounded field texts.
#pragma once

#include <cstdint>

#include "app/pest_record.h"

constexpr uint8_t box_horizontal = 0xC4;  // code page 437 single horizontal line

// door_puts of `count` copies of `c`.
void put_repeated(char c, int count);
void put_blanks(int count);
void put_rule(int count);

// Colour `title_color`: "\n\n\n\r", 20 blanks and the spaced title; colour 15:
// "\n\r", 20 blanks and a rule of 35 under it.
void draw_title_head(int16_t title_color);

// Colour 11 "Press <", the blinking "any key" in colour 12, colour 11 `tail`,
// at `row` from column `column`.
void draw_press_any_key(int16_t row, int16_t column, const char* tail);

// The caller's time, from (22, 3): "( N used, N left)".
void draw_time_line();

// door_puts of a record field's text, never past its width.
void put_field(const char* field, int width);

// A field's text as a NUL-terminated copy (for formatting), its control
// bytes shown as control_placeholder; the copy stays valid until the next call.
const char* field_text(const char* field, int width);

// "LAST, FIRST" of a record, at most 24 characters, control bytes shown as
// control_placeholder; valid until the next call.
const char* record_name(const PestRecord& record);

// Whole-text comparison of two fields, each bounded by its width.
bool same_text(const char* a, const char* b, int width);

extern const char* const door_title_spaced;
