// One entry of the pest list: 426 bytes, the same in memory and in pest.dat.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MAX_RECORDS = 100;
constexpr int comment_count = 4;

// Each width holds the text and its NUL.
constexpr int first_name_width = 12;
constexpr int last_name_width = 12;
constexpr int alias_width = 24;
constexpr int phone_width = 16;
constexpr int dl_number_width = 18;
constexpr int entered_by_width = 26;
constexpr int bbs_id_width = 9;
constexpr int comment_width = 71;
constexpr int entry_date_width = 9;

struct PestRecord {
    char first_name[first_name_width];
    char last_name[last_name_width];
    char alias[alias_width];
    char data_phone[phone_width];
    char home_phone[phone_width];
    char dl_number[dl_number_width];
    char entered_by[entered_by_width];
    char bbs_id[bbs_id_width];
    char comment[comment_count][comment_width];
    char entry_date[entry_date_width];  // MM/DD/YY
};

constexpr int pest_record_size = 426;

static_assert(sizeof(PestRecord) == pest_record_size);
static_assert(offsetof(PestRecord, last_name) == 12);
static_assert(offsetof(PestRecord, alias) == 24);
static_assert(offsetof(PestRecord, data_phone) == 48);
static_assert(offsetof(PestRecord, home_phone) == 64);
static_assert(offsetof(PestRecord, dl_number) == 80);
static_assert(offsetof(PestRecord, entered_by) == 98);
static_assert(offsetof(PestRecord, bbs_id) == 124);
static_assert(offsetof(PestRecord, comment) == 133);
static_assert(offsetof(PestRecord, entry_date) == 417);

// The text fields by name, in record order, for tools that show, exchange
// and change records.
struct PestRecordField {
    const char* name;
    uint16_t offset;
    uint16_t width;
};

constexpr int pest_record_field_count = 13;
constexpr PestRecordField pest_record_fields[pest_record_field_count] = {
    {"first_name", offsetof(PestRecord, first_name), first_name_width},
    {"last_name", offsetof(PestRecord, last_name), last_name_width},
    {"alias", offsetof(PestRecord, alias), alias_width},
    {"data_phone", offsetof(PestRecord, data_phone), phone_width},
    {"home_phone", offsetof(PestRecord, home_phone), phone_width},
    {"dl_number", offsetof(PestRecord, dl_number), dl_number_width},
    {"entered_by", offsetof(PestRecord, entered_by), entered_by_width},
    {"bbs_id", offsetof(PestRecord, bbs_id), bbs_id_width},
    {"comment_1", offsetof(PestRecord, comment[0]), comment_width},
    {"comment_2", offsetof(PestRecord, comment[1]), comment_width},
    {"comment_3", offsetof(PestRecord, comment[2]), comment_width},
    {"comment_4", offsetof(PestRecord, comment[3]), comment_width},
    {"entry_date", offsetof(PestRecord, entry_date), entry_date_width},
};

// Copies the text into a field of `width` bytes, cut to width - 1 characters;
// the field always ends with its NUL.
void copy_field(char* field, int width, const char* text);

// The length of a field's text: up to its NUL, at most width - 1 even when a
// file left the NUL out.
int field_length(const char* field, int width);
