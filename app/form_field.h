// One field of the Add and Edit forms: where it stands and how an over-long entry is warned about.
#pragma once

#include <cstdint>

struct FormField {
    int16_t row;
    int16_t open_column;   // "["
    int16_t close_column;  // "]"
    int16_t typing_column;
    int16_t max;  // characters the field holds
    int16_t warning_column;
    bool erase_warning;  // the warning is backspaced away after the pause
    bool comment;        // a comment line, bracketed across the whole row
};

// Where the record's eleven fields stand: the Add and Edit forms share the
// layout, and each form says which of its warnings are erased.
namespace record_form {
constexpr FormField first_name = {.row = 10,
                                  .open_column = 23,
                                  .close_column = 35,
                                  .typing_column = 24,
                                  .max = 11,
                                  .warning_column = 38,
                                  .erase_warning = false,
                                  .comment = false};
constexpr FormField last_name = {.row = 11,
                                 .open_column = 23,
                                 .close_column = 35,
                                 .typing_column = 24,
                                 .max = 11,
                                 .warning_column = 38,
                                 .erase_warning = false,
                                 .comment = false};
constexpr FormField alias = {.row = 12,
                             .open_column = 23,
                             .close_column = 47,
                             .typing_column = 24,
                             .max = 23,
                             .warning_column = 49,
                             .erase_warning = false,
                             .comment = false};
constexpr FormField data_phone = {.row = 13,
                                  .open_column = 23,
                                  .close_column = 36,
                                  .typing_column = 24,
                                  .max = 12,
                                  .warning_column = 39,
                                  .erase_warning = false,
                                  .comment = false};
constexpr FormField home_phone = {.row = 14,
                                  .open_column = 23,
                                  .close_column = 36,
                                  .typing_column = 24,
                                  .max = 12,
                                  .warning_column = 38,
                                  .erase_warning = false,
                                  .comment = false};
constexpr FormField dl_number = {.row = 15,
                                 .open_column = 23,
                                 .close_column = 41,
                                 .typing_column = 24,
                                 .max = 17,
                                 .warning_column = 43,
                                 .erase_warning = false,
                                 .comment = false};
constexpr FormField bbs_id = {.row = 16,
                              .open_column = 23,
                              .close_column = 32,
                              .typing_column = 24,
                              .max = 8,
                              .warning_column = 35,
                              .erase_warning = false,
                              .comment = false};
constexpr FormField comment_1 = {.row = 18,
                                 .open_column = 9,
                                 .close_column = 80,
                                 .typing_column = 10,
                                 .max = 70,
                                 .warning_column = 10,
                                 .erase_warning = false,
                                 .comment = true};
constexpr FormField comment_2 = {.row = 19,
                                 .open_column = 9,
                                 .close_column = 80,
                                 .typing_column = 10,
                                 .max = 70,
                                 .warning_column = 10,
                                 .erase_warning = false,
                                 .comment = true};
constexpr FormField comment_3 = {.row = 20,
                                 .open_column = 9,
                                 .close_column = 80,
                                 .typing_column = 10,
                                 .max = 70,
                                 .warning_column = 10,
                                 .erase_warning = false,
                                 .comment = true};
constexpr FormField comment_4 = {.row = 21,
                                 .open_column = 9,
                                 .close_column = 80,
                                 .typing_column = 10,
                                 .max = 70,
                                 .warning_column = 10,
                                 .erase_warning = false,
                                 .comment = true};
}  // namespace record_form

constexpr FormField erasing_warning(FormField field) {
    field.erase_warning = true;
    return field;
}

// Colour 12 "[" and "]" at the field's columns on its row.
void draw_field_brackets(const FormField& field);

// Reads the field's entry with door_input from where the cursor stands. An
// entry longer than the field's max rings the bell, shows the warning, waits
// and is asked for once more; the second entry is cut to the max. The entry
// is left in `out` (max + 1 bytes).
void enter_field(const FormField& field, char* out);
