// The title screen with the list's loading, and the closing screen with the door's end.
#include "app/title_screens.h"

#include "app/app_state.h"
#include "app/record_file.h"
#include "app/screen_text.h"
#include "app/visit_log.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "pc/dos.h"

// Draws the two fixed screens that frame a visit. The title goes out piece by piece, then the
// records are loaded, and a key press lets the caller go on. The closing screen does not return:
// it sets how the visit ended, ends the door run, which logs the visit from those values, and
// exits the program.
const char* const door_version = "1.4";
const char* const door_release_date = "11/29/91";

namespace {

constexpr unsigned closing_pause_ms = 1500;

struct TitlePiece {
    int16_t color;
    const char* text;
};

// Drawn in order as one line: the spacing is part of the texts, and the last piece ends the line.
// The seven colours repeat from the eighth piece on.
constexpr TitlePiece title_pieces[] = {
    {color_white, "                   T"},
    {color_magenta, " h"},
    {color_light_green, " e   "},
    {color_light_cyan, " P"},
    {color_light_red, " e"},
    {color_light_magenta, " s"},
    {color_yellow, " t   "},
    {color_white, " L"},
    {color_magenta, " i"},
    {color_light_green, " s"},
    {color_light_cyan, " t  "},
    {color_light_red, " D"},
    {color_light_magenta, " o"},
    {color_yellow, " o"},
    {color_white, " r\n\r"},
};

}  // namespace

void show_title_screen() {
    door_cls();
    door_set_color(color_light_red);
    door_puts_ansi("\n\r");
    door_puts_ansi("                      ");
    door_puts_ansi("\x1b[46m\x1b[1;33;41m  Z A R E V    S O F T W A R E \x1b[0m");
    door_set_color(color_cyan);
    door_puts("\n\n\r");
    put_blanks(33);
    door_puts("Presents");
    door_puts("\n\n\n\r");
    for (const TitlePiece& piece : title_pieces) {
        door_set_color(piece.color);
        door_puts(piece.text);
    }
    door_set_color(color_white);
    put_blanks(19);
    put_rule(37);
    door_puts("\n\n\r");
    door_set_color(color_red);
    door_puts_list("                                VERSION  ", door_version, "\n\r", nullptr);
    door_set_color(color_green);
    put_blanks(32);
    door_puts_list("< ", door_release_date, " >\n\n\r", nullptr);

    // Runs between the title and the key prompt, so the caller cannot go on before the load has
    // returned.
    load_records();

    door_newline();
    draw_press_any_key(22, 27, "> to continue  ");
    door_wait_key();
}

void show_closing_screen() {
    door_cls();
    door_puts("\n\r\n\r\n\r\n\r");
    door_set_color(color_light_cyan);
    put_blanks(18);
    door_puts("Thank You for using");
    door_set_color(color_light_red);
    door_puts(" The Pest List Door\n\r\n\r");
    door_newline();
    door_set_color(color_light_cyan);
    put_blanks(19);
    door_puts("...... returning to ");
    door_set_color(color_light_red);
    // The sysop's own text, drawn as he wrote it (a colour sequence included).
    door_puts(door_state.bbs_name);
    door_newline();
    dos::delay(closing_pause_ms);

    // Both are set before end_door_run, because log_visit reads them there: together they log as
    // "quit", while exit_normal without caller_quit would log as "sysop".
    door_state.exit_reason = exit_normal;
    app_state.caller_quit = 1;
    end_door_run();
    dos::exit(0);
}
