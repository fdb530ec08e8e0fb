// Deleting a record: the number, the ownership test, closing the gap and saving.
#include "app/delete_record.h"

#include "app/app_state.h"
#include "app/door_printf.h"
#include "app/edit_record.h"
#include "app/record_file.h"
#include "app/record_number.h"
#include "app/screen_text.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

namespace {

constexpr unsigned not_a_record_pause_ms = 1500;
constexpr unsigned not_yours_pause_ms = 2000;
constexpr unsigned deleting_pause_ms = 1500;

bool aborting() { return door_state.door_abort != 0; }

// Another node's change, taken in by a save, may have renumbered the list
// since the caller last saw it: he is shown which record his number now
// names, and it goes only when he says so.
bool deletion_confirmed(int n) {
    door_gotoxy(22, 22);
    door_set_color(color_yellow);
    door_printf("#%d is now %s; delete? (y/N) > ", n, record_name(app_state.records[n - 1]));
    door_clreol();
    door_input();
    return !aborting() && door_state.door_input_buffer[0] == 'Y';
}

}  // namespace

void delete_record() {
    door_set_color(color_white);
    door_gotoxy(22, 22);
    door_puts("Enter Record # To Delete > ");
    door_input();
    int n = read_record_number(door_state.door_input_buffer);
    if (n < 1 || n > app_state.record_count) {
        door_gotoxy(22, 22);
        door_set_color(color_light_red);
        door_puts("  Record doesn't exist...       ");
        dos::delay(not_a_record_pause_ms);
        return;
    }
    if (!may_change_record(n)) {
        door_backspace(1);
        door_set_color(color_light_red);
        door_puts("Delete only YOUR records !! ");
        dos::delay(not_yours_pause_ms);
        return;
    }
    if (app_state.list_changed_unseen && !deletion_confirmed(n)) {
        return;
    }
    door_set_color(color_light_red);
    door_gotoxy(22, 22);
    door_puts(" Deleting record ........>");
    dos::delay(deleting_pause_ms);
    if (save_deleted_record(n)) ++app_state.records_deleted;
}
