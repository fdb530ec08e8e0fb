// The record views: the full view, the condensed table and the single record.
#include "app/record_views.h"

#include "app/app_state.h"
#include "app/door_printf.h"
#include "app/record_file.h"
#include "app/record_number.h"
#include "app/screen_text.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

namespace {

constexpr unsigned empty_list_pause_ms = 1200;

// Slots before whose row the pager asks: 14 rows fill the first screen, 22 each later one.
bool is_page_break(int index) { return index == 14 || index == 36 || index == 58 || index == 80; }

void draw_view_head() {
    door_set_color(color_white);
    door_cls();
    draw_title_head(color_light_red);
}

// Ends in white, so the value a caller prints straight after the label gets that colour without
// setting it.
void put_label(int16_t row, int16_t column, const char* label) {
    door_set_color(color_light_green);
    door_gotoxy(row, column);
    door_puts(label);
    door_set_color(color_white);
}

void draw_comment_rule(int16_t row) {
    door_gotoxy(row, 3);
    put_rule(69);
}

// The cursor stays just behind the number; view_all_records relies on that to append " of " and
// the count on the same row.
void draw_record_number(int number) {
    put_label(8, 3, "Record No.  ");
    door_printf("%d", number);
}

// Fills rows 8 to 20 at fixed positions, leaving row 22 free for the prompts of its callers. The
// last name has no position of its own: it follows the first name and one blank.
void draw_record_fields(const PestRecord& record) {
    put_label(8, 40, "Entry Date: ");
    put_field(record.entry_date, entry_date_width);
    put_label(10, 3, "User Name:  ");
    put_field(record.first_name, first_name_width);
    door_puts(" ");
    put_field(record.last_name, last_name_width);
    put_label(10, 40, "Alias Name: ");
    put_field(record.alias, alias_width);
    put_label(11, 3, "Data Phone: ");
    put_field(record.data_phone, phone_width);
    put_label(11, 40, "Home Phone: ");
    put_field(record.home_phone, phone_width);
    put_label(12, 3, "D/L Number: ");
    put_field(record.dl_number, dl_number_width);
    put_label(12, 40, "Entered By: ");
    put_field(record.entered_by, entered_by_width);

    put_label(14, 3, "Comments");  // leaves colour 15 for the rule
    draw_comment_rule(15);
    door_set_color(color_yellow);
    for (int k = 0; k < comment_count; ++k) {
        door_gotoxy(int16_t(16 + k), 3);
        put_field(record.comment[k], comment_width);
    }
    door_set_color(color_white);
    draw_comment_rule(20);
}

// The blanks between headings must match the widths in draw_condensed_row. NAME and 18 blanks make
// the 22 columns of the name; DATE and 6 make 10, the 9 of the date and the blank before the
// phone.
void draw_condensed_head() {
    door_set_color(color_white);
    door_cls();
    draw_title_head(color_light_red);
    door_puts("\n\n\r");
    door_set_color(color_light_green);
    door_puts(" NO.  NAME");
    put_blanks(18);
    door_puts("DATE");
    put_blanks(6);
    door_puts("DATA PHONE");
    put_blanks(4);
    door_puts("HOME PHONE");
    put_blanks(5);
    door_puts("BBS ID\n\r");
    door_set_color(color_white);
    put_rule(76);
    door_newline();
}

void draw_condensed_row(int index) {
    const PestRecord& record = app_state.records[index];
    door_set_color(color_brown);
    door_printf("%3d   ", index + 1);
    door_set_color(color_light_magenta);
    door_printf("%-22s", record_name(record));
    door_set_color(color_red);
    // field_text reuses one buffer, so each field is printed by its own call; two in a single
    // door_printf would both show the later text.
    door_printf("%-9s", field_text(record.entry_date, entry_date_width));
    door_set_color(color_green);
    door_printf(" %-12s", field_text(record.data_phone, phone_width));
    door_set_color(color_cyan);
    door_printf("  %-12s", field_text(record.home_phone, phone_width));
    door_set_color(color_light_blue);
    door_printf("   %-8s", field_text(record.bbs_id, bbs_id_width));
    door_newline();
}

}  // namespace

void view_all_records() {
    // Refreshing comes before the count is tested and the unseen mark is cleared, so the screens
    // show the list as it was just read.
    refresh_records();
    app_state.list_changed_unseen = 0;
    if (app_state.record_count == 0) {
        draw_view_head();
        door_set_color(color_white);
        door_puts("\n\n\rEmpty List.\n");
        dos::delay(empty_list_pause_ms);
        return;
    }
    uint16_t answer = more_continue;
    for (int i = 0; i < app_state.record_count; ++i) {
        const PestRecord& record = app_state.records[i];
        draw_view_head();
        draw_record_number(i + 1);
        door_set_color(color_light_green);
        door_puts(" of ");
        door_set_color(color_white);
        door_printf("%d", app_state.record_count);
        draw_record_fields(record);
        // The question also follows the last record, which keeps it on screen until the caller
        // answers. After a nonstop answer the remaining records run through without asking.
        if (answer != more_nonstop) {
            door_gotoxy(22, 1);
            answer = door_more_prompt();
            if (answer == more_stop || aborting()) {
                return;
            }
        }
    }
}

bool view_condensed_list() {
    refresh_records();
    app_state.list_changed_unseen = 0;
    draw_condensed_head();
    uint16_t answer = more_continue;
    for (int i = 0; i < app_state.record_count; ++i) {
        // Tested before the row is drawn, so the question appears only when another row follows:
        // 14 records fit without one, while a fifteenth (index 14) brings it up first.
        if (is_page_break(i) && answer != more_nonstop) {
            door_gotoxy(23, 1);
            answer = door_more_prompt();
            // Only a stop answer returns true; an abort returns false, like reaching the end of
            // the list.
            if (answer == more_stop) {
                return true;
            }
            if (aborting()) {
                return false;
            }
        }
        draw_condensed_row(i);
    }
    door_newline();
    // An empty list skips the loop and comes straight here, showing the bare heading and this
    // prompt.
    draw_press_any_key(23, 26, "> to continue...");
    door_wait_key();
    return false;
}

void view_single_record() {
    refresh_records();
    door_set_color(color_white);
    door_gotoxy(22, 22);
    door_puts("Enter Record Number > ");
    door_input();
    int n = read_record_number(door_state.door_input_buffer);
    // Input without digits reads as 0 and oversized numbers as 32767, so both leave here quietly,
    // as do negative ones. Past this test n - 1 is a valid index: with 5 records, 1 to 5 reach
    // slots 0 to 4.
    if (n < 1 || n > app_state.record_count) {
        return;
    }
    const PestRecord& record = app_state.records[n - 1];
    draw_view_head();
    draw_record_number(n);
    draw_record_fields(record);
    draw_press_any_key(22, 26, "> to continue...");
    door_wait_key();
}
