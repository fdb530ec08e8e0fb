// The main menu: the screen, the command loop, the Add/Edit access and the quit path.
#include "app/main_menu.h"

#include "app/add_edit_menu.h"
#include "app/app_state.h"
#include "app/bulletins.h"
#include "app/caller_names.h"
#include "app/pest_record.h"
#include "app/record_file.h"
#include "app/record_views.h"
#include "app/screen_text.h"
#include "app/sorting.h"
#include "app/title_screens.h"
#include "app/visit_log.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

namespace {

// Draws the main menu and runs the caller's one-key commands. command_loop redraws the prompt line
// on each pass, waits for a key and hands it to a view, the Add/Edit access, a sort or the quit
// question. Notices and questions reuse the prompt's place at row 22, column 22, so the next pass
// wipes them. The password and quit answers arrive through the shared door_input_buffer and must
// be used before another door_input. aborting() is tested after the waits whose answer would
// otherwise be acted on.
constexpr unsigned sorting_pause_ms = 1000;
constexpr unsigned not_a_command_pause_ms = 1200;
constexpr unsigned refused_pause_ms = 2000;
constexpr unsigned wrong_password_pause_ms = 1500;
constexpr int cut_off_exit_code = 1;

struct MenuRow {
    char left_key;
    const char* left_text;
    int gap;
    char right_key;
    const char* right_text;
};

// In each row the left text and the gap add up to 31, which keeps the right column straight: 18 +
// 13, 21 + 10, 20 + 11 and 20 + 11. A changed left text needs its gap changed with it.
constexpr MenuRow main_menu_rows[] = {
    {'1', "> View All 'Pests'", 13, '5', "> Sort By Name"},
    {'2', "> View Condensed List", 10, '6', "> Sort By Phone No."},
    {'3', "> View Single Record", 11, '7', "> Sort By Date Entered"},
    {'4', "> Add/Edit Record(s)", 11, 'Q', "> Quit to BBS"},
};

// The "<" stands in the colour the row is already in.
void put_menu_entry(char key, const char* text) {
    door_puts("<");
    door_set_color(color_light_red);
    door_putc(uint8_t(key));
    door_set_color(color_light_green);
    door_puts(text);
}

void draw_prompt_line() {
    draw_time_line();
    door_set_color(color_yellow);
    door_gotoxy(22, 22);
    // Clears what the last command left here, such as a longer sorting notice or the refusal of an
    // unknown key, which is printed right after the prompt.
    door_clreol();
    door_puts("Pest List Command? > ");
}

// Only the letters a to z are changed; the copy is cut to width - 1 characters and always ends
// with its NUL.
void upper_case_copy(char* out, const char* text, int width) {
    copy_field(out, width, text);
    for (; *out != '\0'; ++out) {
        if (*out >= 'a' && *out <= 'z') {
            *out = char(*out - 'a' + 'A');
        }
    }
}

// Whether the caller may open the Add/Edit menu.
bool caller_may_edit() {
    // The word ALL opens the menu to everyone only when it stands as the first editor name; as the
    // second it is compared like a caller's name.
    return caller_is_sysop() || caller_named(app_state.editor_name_1, caller_name_width) ||
           caller_named(app_state.editor_name_2, caller_name_width) ||
           same_text(app_state.editor_name_1, "ALL", caller_name_width);
}

// The typed answer comes upper-cased; the configured password is compared
// upper-cased too, so one written in small letters can still be entered.
bool password_matches() {
    char expected[edit_password_width];
    upper_case_copy(expected, app_state.edit_password, edit_password_width);
    return same_text(door_state.door_input_buffer, expected, input_buffer_size);
}

void open_add_edit() {
    if (!caller_may_edit()) {
        door_set_color(color_light_red);
        door_gotoxy(22, 22);
        door_puts_ansi("\x1b[5m");
        door_puts_ansi(" Sorry, insufficient security!     ");
        door_puts_ansi("\x1b[0m");
        dos::delay(refused_pause_ms);
        return;
    }
    door_cls();
    door_gotoxy(12, 26);
    door_set_color(color_white);
    // An empty configured password skips the question, so the check of the caller above is then
    // the only one.
    if (app_state.edit_password[0] != '\0') {
        door_puts("Enter Password: **********");
        // The question's text is 16 characters long, so from column 26 the first star stands at
        // column 42 and the typing goes over the stars.
        door_gotoxy(12, 42);
        door_set_color(color_light_red);
        door_state.echo_mask = '*';
        door_input();
        // The mask is taken off before any return; left on, it would stay set for later input such
        // as the quit answer.
        door_state.echo_mask = 0;
        if (aborting()) {
            return;
        }
        if (!password_matches()) {
            door_gotoxy(15, 27);
            door_set_color(color_light_red);
            door_puts("SORRY, WRONG PASSWORD !!");
            dos::delay(wrong_password_pause_ms);
            return;
        }
    }
    add_edit_menu();
}

void ask_sort_direction() {
    door_gotoxy(22, 22);
    door_set_color(color_white);
    door_puts("<");
    door_set_color(color_light_red);
    door_puts("A");
    door_set_color(color_white);
    door_puts(">scending or <");
    door_set_color(color_light_red);
    door_puts("D");
    door_set_color(color_white);
    door_puts(">scending? > ");
    char key = char(door_wait_key() & 0xFF);
    door_set_color(color_light_red);
    door_gotoxy(22, 22);
    // The trailing blanks cover the rest of the question, which is longer than the notice.
    door_puts(" Sorting By Date......       ");
    dos::delay(sorting_pause_ms);
    // Any key but A in either case sorts descending, not just D.
    bool ascending = key == 'a' || key == 'A';
    sort_records(SortKey::entry_date,
                 ascending ? SortDirection::ascending : SortDirection::descending);
}

void ask_quit() {
    door_set_color(color_white);
    door_gotoxy(22, 22);
    // As long as the command prompt it is written over, 21 characters each, so the line needs no
    // clearing first.
    door_puts("Quit to BBS? (Y/n) > ");
    door_input();
    // A run cut off at the question has not been answered: the bulletins
    // are written only when the caller quits.
    if (aborting()) {
        return;
    }
    const char* answer = door_state.door_input_buffer;
    // Only the first character counts, and Enter alone means yes. The test for a capital Y is
    // enough because typed answers come upper-cased.
    if (answer[0] != '\0' && answer[0] != 'Y') {
        return;
    }
    // The bulletins show the list as the board holds it, other nodes' changes too.
    refresh_records();
    // The sort has to follow the refresh: a refresh can rebuild the list in the file's order or
    // put other nodes' records at the end, and the bulletins would then be out of date order.
    sort_records(SortKey::entry_date, SortDirection::ascending);
    write_bulletins();
    show_closing_screen();
}

}  // namespace

void show_main_menu() {
    door_set_color(color_white);
    door_cls();
    draw_title_head(color_light_red);
    door_set_color(color_light_blue);
    door_puts("\n\n\r");
    put_blanks(29);
    door_puts("M a i n   M e n u");
    door_set_color(color_white);
    door_puts("\n\r");
    put_blanks(29);
    // The rule is as wide as the spaced heading above it, 17 characters, and starts after the same
    // 29 blanks.
    put_rule(17);
    for (const MenuRow& row : main_menu_rows) {
        door_set_color(color_light_green);
        door_puts("\n\n\r");
        put_blanks(10);
        put_menu_entry(row.left_key, row.left_text);
        put_blanks(row.gap);
        put_menu_entry(row.right_key, row.right_text);
    }
}

void command_loop() {
    while (!aborting()) {
        draw_prompt_line();
        char key = char(door_wait_key() & 0xFF);
        // An abort during the wait ends the program here with exit code 1, and the key is not
        // acted on. An abort inside a command is instead found by the loop's own test, and
        // command_loop returns to its caller.
        if (aborting()) {
            end_door_run();
            dos::exit(cut_off_exit_code);
        }
        // Commands 1 to 4 are followed by a full redraw because they may replace the screen. The
        // sorts and the quit question write at the prompt line, which draw_prompt_line restores by
        // itself.
        switch (key) {
        case '1':
            view_all_records();
            show_main_menu();
            break;
        case '2':
            view_condensed_list();
            show_main_menu();
            break;
        case '3':
            view_single_record();
            show_main_menu();
            break;
        case '4':
            open_add_edit();
            show_main_menu();
            break;
        case '5':
            door_set_color(color_light_red);
            door_gotoxy(22, 22);
            door_puts(" Sorting By Name .....   ");
            dos::delay(sorting_pause_ms);
            sort_records(SortKey::last_name, SortDirection::ascending);
            break;
        case '6':
            door_set_color(color_light_red);
            door_gotoxy(22, 22);
            door_puts(" Sorting By Data Phone No. .....");
            sort_records(SortKey::data_phone, SortDirection::ascending);
            dos::delay(sorting_pause_ms);
            break;
        case '7': ask_sort_direction(); break;
        case 'Q':
        case 'q': ask_quit(); break;
        default:
            door_set_color(color_light_red);
            door_puts(" Enter only from above list !! ");
            dos::delay(not_a_command_pause_ms);
            break;
        }
    }
}
