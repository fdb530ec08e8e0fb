// Pieces of text that the door's screens share: runs of blanks, rules, the title head, bounded field texts.
#include "app/screen_text.h"

#include "app/door_printf.h"
#include "app/pest_record.h"
#include "door/console/control_bytes.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "pc/dos.h"

// Draws the pieces that several screens reuse and turns fixed-width record fields into printable
// text. Pieces are sent in order, each starting from the cursor and colour the one before it left,
// unless it sets its own. Text is assembled in static buffers, so a pointer from field_text or
// record_name must be used before that same function runs again; the two have separate buffers and
// can be held together.
const char* const door_title_spaced = "T h e   P e s t   L i s t   D o o r";

namespace {
constexpr int run_chunk = 16;
PROGRAM_DATA constinit char run_buffer[run_chunk + 1] = {};
PROGRAM_DATA constinit char field_buffer[comment_width + 1] = {};
PROGRAM_DATA constinit char name_buffer[first_name_width + last_name_width + 1] = {};
}  // namespace

// Sends runs of at most 16 characters, the size of run_buffer: a rule of 35 goes out as 16, 16 and
// 3. A count of zero or less prints nothing.
void put_repeated(char c, int count) {
    while (count > 0) {
        int n = count < run_chunk ? count : run_chunk;
        for (int i = 0; i < n; ++i) {
            run_buffer[i] = c;
        }
        run_buffer[n] = '\0';
        door_puts(run_buffer);
        count -= n;
    }
}

void put_blanks(int count) { put_repeated(' ', count); }

void put_rule(int count) { put_repeated(char(box_horizontal), count); }

void draw_title_head(int16_t title_color) {
    door_set_color(title_color);
    door_puts("\n\n\n\r");
    put_blanks(20);
    door_puts(door_title_spaced);
    door_set_color(color_white);
    door_puts("\n\r");
    put_blanks(20);
    // 35 is the length of the spaced title, so the rule ends level with it.
    put_rule(35);
}

void draw_press_any_key(int16_t row, int16_t column, const char* tail) {
    door_set_color(color_light_cyan);
    door_gotoxy(row, column);
    door_puts("Press <");
    door_set_color(color_light_red);
    door_puts_ansi("\x1b[5m");
    door_puts_ansi("any key");
    // This reset ends the blinking but also clears colours, so the colour for the tail is set
    // after it.
    door_puts_ansi("\x1b[0m");
    door_set_color(color_light_cyan);
    door_puts(tail);
}

void draw_time_line() {
    door_gotoxy(22, 3);
    door_set_color(color_light_green);
    door_puts("( ");
    door_set_color(color_white);
    door_printf("%d", door_minutes_used() + door_state.minutes_used_before);
    door_set_color(color_light_green);
    door_puts(" used, ");
    door_set_color(color_white);
    door_printf("%d", door_minutes_left() + door_state.time_adjustment);
    door_set_color(color_light_green);
    door_puts(" left)");
}

// A record on disk may hold control bytes (typed by an older door, or put
// there by hand); they are shown as the placeholder, the file keeps them.
const char* field_text(const char* field, int width) {
    // Limits the copy to field_buffer, even if a caller passes a larger width.
    int bounded = width < int(sizeof field_buffer) ? width : int(sizeof field_buffer);
    copy_field(field_buffer, bounded, field);
    replace_control_bytes(field_buffer, bounded);
    return field_buffer;
}

void put_field(const char* field, int width) { door_puts(field_text(field, width)); }

const char* record_name(const PestRecord& record) {
    // Both lengths are bounded by their field widths before copying. An empty first name still
    // leaves the separator, as in "SMITH, ".
    int last = field_length(record.last_name, last_name_width);
    int first = field_length(record.first_name, first_name_width);
    int n = 0;
    for (int i = 0; i < last; ++i) {
        name_buffer[n++] = record.last_name[i];
    }
    name_buffer[n++] = ',';
    name_buffer[n++] = ' ';
    for (int i = 0; i < first; ++i) {
        name_buffer[n++] = record.first_name[i];
    }
    name_buffer[n] = '\0';
    replace_control_bytes(name_buffer, n);
    return name_buffer;
}

bool same_text(const char* a, const char* b, int width) {
    // Comparing lengths first stops a prefix from matching: JOHN (4) differs from JOHNNY (6).
    // Bytes behind a text's end are ignored, and case counts.
    int n = field_length(a, width);
    if (n != field_length(b, width)) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}
