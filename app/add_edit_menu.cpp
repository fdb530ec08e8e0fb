// The Add/Edit menu: five choices, the caller's time and one key per pass.
#include "app/add_edit_menu.h"

#include "app/add_record.h"
#include "app/app_state.h"
#include "app/delete_record.h"
#include "app/edit_record.h"
#include "app/record_views.h"
#include "app/screen_text.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

namespace {

// Draws the Add/Edit menu, takes one key and runs the matching record screen, then starts over
// with a freshly drawn menu. The loop ends on Q, on a stop in the condensed list, or when the run
// is aborting; that is tested after the key and again after the action, so no menu is drawn for a
// run that is over. The list itself lives in app_state, and its count decides whether adding is
// allowed.
constexpr unsigned list_full_pause_ms = 1500;

struct MenuChoice {
    const char* key;
    const char* text;
};

constexpr MenuChoice menu_choices[] = {
    {"<1> ", "Add New Record"},
    {"<2> ", "Edit Record"},
    {"<3> ", "Delete Record"},
    {"<4> ", "List Users"},
    {"<Q> ", "Quit to Main Menu"},
};

void draw_add_edit_menu() {
    door_set_color(color_white);
    door_cls();
    draw_title_head(color_light_red);
    door_set_color(color_light_blue);
    door_puts("\n\n\r");
    put_blanks(28);
    door_puts("Add/Edit Pest Users");
    door_set_color(color_white);
    door_puts("\n\r");
    put_blanks(28);
    put_rule(19);
    for (const MenuChoice& choice : menu_choices) {
        door_set_color(color_light_red);
        door_puts("\n\n\r");
        put_blanks(28);
        door_puts(choice.key);
        door_set_color(color_light_green);
        door_puts(choice.text);
    }
    draw_time_line();
    door_gotoxy(22, 22);
    door_puts_list("Add/Edit Command? > ", nullptr);
}

}  // namespace

void add_edit_menu() {
    for (;;) {
        draw_add_edit_menu();
        // Only the low byte of the key is kept; one that matches no case just leads to a redrawn
        // menu.
        char key = char(door_wait_key() & 0xFF);
        if (aborting()) {
            return;
        }
        switch (key) {
        case '1':
        case 'A':
        case 'a':
            // add_record builds the new record in records[record_count], so the count must be
            // below MAX_RECORDS here, or that slot would lie past the array.
            if (app_state.record_count >= MAX_RECORDS) {
                door_set_color(color_light_red);
                door_puts(" You've reached 100 Pests.  ");
                dos::delay(list_full_pause_ms);
            } else {
                add_record();
            }
            break;
        case '2':
        case 'E':
        case 'e': edit_record(); break;
        case '3':
        case 'D':
        case 'd': delete_record(); break;
        case '4':
        case 'L':
        case 'l':
            if (view_condensed_list()) {
                return;  // a stop in the list leads to the main menu
            }
            break;
        case 'Q':
        case 'q': return;
        default: break;
        }
        if (aborting()) {
            return;
        }
    }
}
