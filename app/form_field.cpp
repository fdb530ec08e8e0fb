// Entering one field of a form, with the red-bracket warning and the one re-entry.
#include "app/form_field.h"

#include "app/pest_record.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

namespace {

// Reads one form field from the caller and stores it cut to the field's size. enter_field works
// through the shared door_input_buffer, so a second entry replaces the first. The cursor must be
// placed before it is called, because draw_field_brackets leaves it past the closing bracket.
constexpr const char* bracket_warning = "DO NOT EXCEED RED BRACKETS !!! ";
// Must equal the length of the text: 31 backspaces from column 69 end at 38, where a name field's
// warning began.
constexpr int16_t bracket_warning_length = 31;
constexpr unsigned bracket_warning_pause_ms = 3500;
constexpr uint8_t bell = 7;
constexpr int16_t field_column = 24;

int16_t input_length() {
    return int16_t(field_length(door_state.door_input_buffer, input_buffer_size));
}

}  // namespace

void draw_field_brackets(const FormField& field) {
    door_set_color(color_light_red);
    door_gotoxy(field.row, field.open_column);
    door_puts("[");
    door_gotoxy(field.row, field.close_column);
    door_puts("]");
}

void enter_field(const FormField& field, char* out) {
    door_input();
    if (input_length() > field.max) {
        door_putc(bell);
        door_gotoxy(field.row, field.warning_column);
        door_set_color(color_light_red);
        door_puts(bracket_warning);
        if (field.comment) {
            door_clreol();
        }
        dos::delay(bracket_warning_pause_ms);
        if (field.erase_warning) {
            door_backspace(bracket_warning_length);
        }
        // Clearing from column 24 takes away the entry, the closing bracket and the warning, so
        // the bracket is drawn again below.
        if (!field.comment) {
            door_gotoxy(field.row, field_column);
            door_clreol();
        }
        door_gotoxy(field.row, field.close_column);
        door_puts("]");
        door_set_color(color_white);
        door_gotoxy(field.row, field.typing_column);
        door_input();
    }
    // The extra byte is for the NUL: a max of 11 gives a width of 12.
    copy_field(out, field.max + 1, door_state.door_input_buffer);
}
