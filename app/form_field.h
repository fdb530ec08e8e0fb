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

// Colour 12 "[" and "]" at the field's columns on its row.
void draw_field_brackets(const FormField& field);

// Reads the field's entry with door_input from where the cursor stands. An
// entry longer than the field's max rings the bell, shows the warning, waits
// and is asked for once more; the second entry is cut to the max. The entry
// is left in `out` (max + 1 bytes).
void enter_field(const FormField& field, char* out);
