// The Edit screen: the empty form, the record number, the ownership test and the field passes.
#include "app/edit_record.h"

#include <cstddef>

#include "app/app_state.h"
#include "app/caller_names.h"
#include "app/form_field.h"
#include "app/record_file.h"
#include "app/record_number.h"
#include "app/screen_text.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

namespace {

// Lets the caller pick a record by number and change its fields by key until he quits. edit_record
// draws the empty form, checks that the number is in range and then asks may_change_record, which
// relies on that check; only then does edit_record_fields show the values and take keys. One table
// ties each key to its label, screen position and byte offset in the record. Entries go straight
// into app_state.records, so the save question decides only whether save_records is called. An
// aborting run leaves both loops without saving.
struct EditField {
    char key;  // upper case; the lower-case letter is accepted too
    const char* label;
    FormField form;
    uint16_t offset;  // in PestRecord
};

constexpr int edit_field_count = 11;
// Entries from here on are the four comment lines, which draw_edit_form lays out in its second
// loop.
constexpr int first_comment_field = 7;
constexpr unsigned not_a_record_pause_ms = 1500;
constexpr unsigned not_yours_pause_ms = 2000;
constexpr unsigned not_a_key_pause_ms = 1500;

// Keys must be unique, as field_for_key returns the first match. Q cannot be used for a field,
// because edit_record_fields tests it for quitting before it looks here.
constexpr EditField edit_fields[edit_field_count] = {
    {.key = 'F',
     .label = ">  FIRST name:      ",
     .form = record_form::first_name,
     .offset = offsetof(PestRecord, first_name)},
    {.key = 'L',
     .label = ">  LAST name:   ",
     .form = record_form::last_name,
     .offset = offsetof(PestRecord, last_name)},
    {.key = 'A',
     .label = ">  Known Alias: ",
     .form = erasing_warning(record_form::alias),
     .offset = offsetof(PestRecord, alias)},
    {.key = 'D',
     .label = ">  Data Phone:  ",
     .form = record_form::data_phone,
     .offset = offsetof(PestRecord, data_phone)},
    {.key = 'H',
     .label = ">  Home Phone:  ",
     .form = record_form::home_phone,
     .offset = offsetof(PestRecord, home_phone)},
    {.key = 'N',
     .label = ">  D/L  Number: ",
     .form = record_form::dl_number,
     .offset = offsetof(PestRecord, dl_number)},
    {.key = 'B',
     .label = ">  BBS ID:      ",
     .form = record_form::bbs_id,
     .offset = offsetof(PestRecord, bbs_id)},
    {.key = '1',
     .label = "> Cmt1",
     .form = record_form::comment_1,
     .offset = offsetof(PestRecord, comment[0])},
    {.key = '2',
     .label = "> Cmt2",
     .form = erasing_warning(record_form::comment_2),
     .offset = offsetof(PestRecord, comment[1])},
    {.key = '3',
     .label = "> Cmt3",
     .form = erasing_warning(record_form::comment_3),
     .offset = offsetof(PestRecord, comment[2])},
    {.key = '4',
     .label = "> Cmt4",
     .form = erasing_warning(record_form::comment_4),
     .offset = offsetof(PestRecord, comment[3])},
};

// The lead ends with the opening angle bracket and the label starts with the closing one, so the
// key appears between them with only the letter in red.
void put_key_label(const char* lead, const EditField& field) {
    door_set_color(color_light_green);
    door_puts(lead);
    door_set_color(color_light_red);
    door_putc(uint8_t(field.key));
    door_set_color(color_light_green);
    door_puts(field.label);
}

void draw_edit_form() {
    door_set_color(color_white);
    door_cls();
    draw_title_head(color_light_red);
    door_set_color(color_light_blue);
    door_puts("\n\n\r");
    put_blanks(27);
    door_puts("Edit A New Pest User");
    door_set_color(color_white);
    door_puts("\n\r");
    put_blanks(27);
    put_rule(20);

    for (int i = 0; i < first_comment_field; ++i) {
        put_key_label(i == 0 ? "\n\n\r<" : "\n\r<", edit_fields[i]);
    }
    put_key_label("\n\n\r<", edit_fields[first_comment_field]);
    for (int k = first_comment_field; k < edit_field_count; ++k) {
        draw_field_brackets(edit_fields[k].form);
        // Column 80 carries the cursor to the next row, where the next label goes.
        if (k + 1 < edit_field_count) {
            put_key_label("<", edit_fields[k + 1]);
        }
    }
}

const EditField* field_for_key(char key) {
    // 'f' becomes 'f' - 'a' + 'A' = 'F'; digits pass unchanged.
    if (key >= 'a' && key <= 'z') {
        key = char(key - 'a' + 'A');
    }
    for (const EditField& field : edit_fields) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

char* field_of(PestRecord& record, const EditField& field) {
    // The offset counts bytes from the start of the record, hence the cast. The result points into
    // the record itself, so writing through it changes the record.
    return reinterpret_cast<char*>(&record) + field.offset;
}

void show_record_values(PestRecord& record) {
    for (const EditField& field : edit_fields) {
        // Comment lines keep the brackets drawn with the form; the other fields get theirs again
        // on each pass, before the value goes in.
        if (!field.form.comment) {
            draw_field_brackets(field.form);
            door_set_color(color_white);
        }
        door_gotoxy(field.form.row, field.form.typing_column);
        put_field(field_of(record, field), field.form.max + 1);
    }
}

}  // namespace

bool may_change_record(int n) {
    // Record n is at index n - 1, so n must already be known to lie between 1 and record_count.
    // The sysop passes without a look at the owner.
    return caller_is_sysop() || caller_named(app_state.records[n - 1].entered_by, entered_by_width);
}

void edit_record_fields(int n) {
    PestRecord& record = app_state.records[n - 1];
    for (;;) {
        // The values are shown again on each pass, so a field just entered appears as it is now
        // stored.
        show_record_values(record);
        door_set_color(color_light_blue);
        door_gotoxy(23, 1);
        door_puts("Enter Line to Edit (Q to Quit) >  ");
        door_clreol();
        char key = char(door_wait_key() & 0xFF);
        door_set_color(color_white);
        if (aborting()) {
            return;  // unsaved changes are not written
        }
        if (key == 'Q' || key == 'q') {
            door_gotoxy(23, 1);
            door_set_color(color_yellow);
            door_puts("Save Record? (Y/n) >  ");
            door_clreol();
            door_input();
            const char* answer = door_state.door_input_buffer;
            // An empty answer means yes, so aborting() has to be tested as well, or a run cut off
            // at this question could still save.
            if (!aborting() && (answer[0] == '\0' || answer[0] == 'Y')) {
                // Counts one change for each successful save, however many fields were entered.
                if (save_records()) ++app_state.records_changed;
            }
            return;
        }
        const EditField* field = field_for_key(key);
        if (field == nullptr) {
            door_set_color(color_light_red);
            door_puts(" Enter only above selections ");
            dos::delay(not_a_key_pause_ms);
            continue;
        }
        door_gotoxy(field->form.row, field->form.typing_column);
        enter_field(field->form, field_of(record, *field));
    }
}

void edit_record() {
    for (;;) {
        draw_edit_form();
        door_set_color(color_green);
        door_gotoxy(23, 1);
        door_puts("Enter Record to Edit (Q to Quit): >  ");
        door_input();
        if (aborting()) {
            return;
        }
        const char* line = door_state.door_input_buffer;
        // Only a lone Q quits; a line such as Q1 goes on to read_record_number.
        if (line[0] == 'Q' && line[1] == '\0') {
            return;
        }
        int n = read_record_number(line);
        // This range test must come before may_change_record, which uses n - 1 as an index: with 5
        // records, 0 and 6 are both turned away here.
        if (n < 1 || n > app_state.record_count) {
            door_set_color(color_light_red);
            door_puts("  Record doesn't exist...   ");
            dos::delay(not_a_record_pause_ms);
        } else if (may_change_record(n)) {
            edit_record_fields(n);
            // Without an abort the loop goes on, and the form is drawn empty for the next number.
            if (aborting()) {
                return;
            }
        } else {
            door_backspace(1);
            door_set_color(color_light_red);
            door_puts("Edit only YOUR records !! ");
            dos::delay(not_yours_pause_ms);
        }
    }
}
