// The Add screen: the form, the fields one by one, the save and duplicate questions.
#include "app/add_record.h"

#include <cstddef>

#include "app/app_state.h"
#include "app/form_field.h"
#include "app/record_file.h"
#include "app/screen_text.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"

namespace {

// Takes a new record from the caller and has it saved. One table drives the whole screen:
// draw_add_form prints its labels, and add_record walks it again, typing each entry straight into
// the record at the row's byte offset. The record is built in the slot just past the end of the
// list, so leaving early needs no undoing. After the last field come the save question, then one
// question for each record of the same name, and only then save_added_record.
struct AddField {
    const char* label;
    FormField form;
    uint16_t offset;      // in PestRecord
    bool not_given_fill;  // an empty entry stores "N/A"
};

constexpr int add_field_count = 11;
// Rows from this index on are the comment lines, which are drawn differently; the table's order
// has to match it, with the seven single fields first.
constexpr int first_comment_field = 7;

constexpr AddField add_fields[add_field_count] = {
    {.label = "Enter FIRST name:      ",
     .form = record_form::first_name,
     .offset = offsetof(PestRecord, first_name),
     .not_given_fill = false},
    {.label = "Enter LAST name:   ",
     .form = record_form::last_name,
     .offset = offsetof(PestRecord, last_name),
     .not_given_fill = false},
    {.label = "Enter Known Alias: ",
     .form = erasing_warning(record_form::alias),
     .offset = offsetof(PestRecord, alias),
     .not_given_fill = true},
    {.label = "Enter Data Phone:  ",
     .form = record_form::data_phone,
     .offset = offsetof(PestRecord, data_phone),
     .not_given_fill = true},
    {.label = "Enter Home Phone:  ",
     .form = erasing_warning(record_form::home_phone),
     .offset = offsetof(PestRecord, home_phone),
     .not_given_fill = true},
    {.label = "Enter D/L  Number: ",
     .form = erasing_warning(record_form::dl_number),
     .offset = offsetof(PestRecord, dl_number),
     .not_given_fill = true},
    {.label = "Enter BBS ID:      ",
     .form = record_form::bbs_id,
     .offset = offsetof(PestRecord, bbs_id),
     .not_given_fill = true},
    {.label = "Comment1",
     .form = erasing_warning(record_form::comment_1),
     .offset = offsetof(PestRecord, comment[0]),
     .not_given_fill = false},
    {.label = "Comment2",
     .form = erasing_warning(record_form::comment_2),
     .offset = offsetof(PestRecord, comment[1]),
     .not_given_fill = false},
    {.label = "Comment3",
     .form = erasing_warning(record_form::comment_3),
     .offset = offsetof(PestRecord, comment[2]),
     .not_given_fill = false},
    {.label = "Comment4",
     .form = erasing_warning(record_form::comment_4),
     .offset = offsetof(PestRecord, comment[3]),
     .not_given_fill = false},
};

void draw_add_form() {
    door_cls();
    draw_title_head(color_light_green);
    door_set_color(color_light_red);
    door_puts("\n\n\r");
    put_blanks(28);
    door_puts("Add A New Pest User");
    door_set_color(color_white);
    door_puts("\n\r");
    put_blanks(28);
    put_rule(19);

    door_set_color(color_light_green);
    for (int i = 0; i < first_comment_field; ++i) {
        // The first label gets an extra line feed, which leaves a blank row under the title's
        // rule.
        door_puts(i == 0 ? "\n\n\r" : "\n\r");
        door_puts(add_fields[i].label);
    }
    door_puts("\n\n\r");
    door_puts(add_fields[first_comment_field].label);
    for (int k = first_comment_field; k < add_field_count; ++k) {
        draw_field_brackets(add_fields[k].form);
        // Column 80 carries the cursor to the next row, where the next label goes.
        if (k + 1 < add_field_count) {
            door_set_color(color_light_green);
            door_puts(add_fields[k + 1].label);
        }
    }
}

// An empty answer, or one whose first character is `letter`.
bool answer_is(char letter) {
    // The argument settles what an empty answer means: with 'Y' it accepts the save, with 'N' it
    // refuses the duplicate.
    return door_state.door_input_buffer[0] == '\0' || door_state.door_input_buffer[0] == letter;
}

bool same_name_exists_refused(const PestRecord& added) {
    // The new record sits at index record_count, just past this range, so it is never compared
    // with itself.
    for (int i = 0; i < app_state.record_count; ++i) {
        const PestRecord& other = app_state.records[i];
        if (!same_text(other.last_name, added.last_name, last_name_width) ||
            !same_text(other.first_name, added.first_name, first_name_width)) {
            continue;
        }
        door_set_color(color_light_red);
        door_gotoxy(23, 1);
        door_puts("Name Duplicates an Existing Record... Add Record? (y/N) > ");
        door_input();
        // Refusing once ends the search; accepting goes on to the next record of that name, so two
        // matches need two accepting answers.
        if (answer_is('N')) {
            return true;
        }
    }
    return false;
}

}  // namespace

void add_record() {
    PestRecord& added = app_state.records[app_state.record_count];
    // Wipes what an earlier, abandoned entry may have left in this slot.
    added = PestRecord{};
    char* bytes = reinterpret_cast<char*>(&added);

    draw_add_form();
    for (int i = 0; i < add_field_count; ++i) {
        const AddField& field = add_fields[i];
        if (field.form.comment) {
            door_gotoxy(field.form.row, field.form.typing_column);
        } else {
            // The brackets of the comment lines were already drawn with the form; the other fields
            // get theirs when their turn comes.
            draw_field_brackets(field.form);
            door_set_color(color_white);
            door_gotoxy(field.form.row, field.form.typing_column);
        }
        char* value = bytes + field.offset;
        enter_field(field.form, value);
        // An alias left empty is stored as "N/A", while empty names and comments stay empty. The
        // width passed is max + 1, which leaves room for the NUL.
        if (field.not_given_fill && value[0] == '\0') {
            copy_field(value, field.form.max + 1, "N/A");
        }
    }
    // This name is what may_change_record later compares with the caller's, so it makes him the
    // record's owner.
    copy_field(added.entered_by, entered_by_width, door_state.caller_name);
    copy_field(added.entry_date, entry_date_width, door_state.today_date);

    door_set_color(color_yellow);
    door_gotoxy(23, 1);
    door_puts("Save Record? (Y/n) >  ");
    door_input();
    // A run cut off while the form was filled in has nobody to answer: the
    // empty answer must not count as a yes.
    if (aborting() || !answer_is('Y')) {
        return;
    }
    if (same_name_exists_refused(added)) {
        return;
    }
    // The visit's count grows only when the save reports success.
    if (save_added_record()) ++app_state.records_added;
}
