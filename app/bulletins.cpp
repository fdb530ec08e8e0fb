// Bulletin export: the list as a plain and an ANSI table, written as DOS text files.
#include "app/bulletins.h"

#include <cstdarg>
#include <cstdio>

#include "app/app_state.h"
#include "app/safe_file.h"
#include "app/screen_text.h"
#include "app/visit_log.h"
#include "door/console/door_output.h"
#include "pc/dos.h"

namespace {

// Renders the record list as two tables, one plain and one coloured with ANSI escapes, and writes
// each through a SafeFile. The row writers only call the put functions, which send their bytes
// through put_byte into one shared buffer; flush hands that to the file when it fills, and finish
// empties the rest before ending the file with the collected result. As the buffer is shared, the
// tables must be written one after the other, each finished before the next begins.
constexpr unsigned plain_failure_pause_ms = 3000;
constexpr unsigned graphic_failure_pause_ms = 4000;
constexpr int format_buffer_size = 128;
constexpr int output_buffer_size = 512;

// A text file being written: line feeds go out as CR LF.
struct BulletinFile {
    SafeFile file;
    // Turns false at the first failed write and stays so; finish passes it on to SafeFile.
    bool ok = true;
    // Bytes waiting in output_buffer.
    int used = 0;
};

PROGRAM_DATA constinit char format_buffer[format_buffer_size] = {};
PROGRAM_DATA constinit char output_buffer[output_buffer_size] = {};

void flush(BulletinFile& out) {
    if (out.used > 0) {
        // The write stands first, so it is still tried after an earlier failure, while the old
        // value of ok keeps that failure on record.
        out.ok = out.file.write(output_buffer, uint32_t(out.used)) && out.ok;
        out.used = 0;
    }
}

void put_byte(BulletinFile& out, char c) {
    // Room for two bytes is kept because a line feed becomes CR LF: at 510 used both still fit, at
    // 511 the buffer is flushed first.
    if (out.used + 2 > output_buffer_size) {
        flush(out);
    }
    if (c == '\n') {
        output_buffer[out.used++] = '\r';
    }
    output_buffer[out.used++] = c;
}

void put_text(BulletinFile& out, const char* text) {
    for (; *text != '\0'; ++text) {
        put_byte(out, *text);
    }
}

void put_run(BulletinFile& out, char c, int count) {
    for (int i = 0; i < count; ++i) {
        put_byte(out, c);
    }
}

__attribute__((format(printf, 2, 3))) void put_format(BulletinFile& out, const char* format, ...) {
    va_list values;
    va_start(values, format);
    // One call yields at most 127 characters; the rest would be cut.
    std::vsnprintf(format_buffer, sizeof format_buffer, format, values);
    va_end(values);
    put_text(out, format_buffer);
}

bool finish(BulletinFile& out) {
    // The flush has to come first, since its write can still turn out.ok false.
    flush(out);
    return out.file.finish(out.ok);
}

void write_plain_table(BulletinFile& out) {
    put_text(out, "\n");
    put_run(out, ' ', 21);
    put_text(out, door_title_spaced);
    put_text(out, "\n");
    put_run(out, ' ', 21);
    put_run(out, '-', 35);
    put_text(out, "\n\n\n ");
    put_text(out, "NO.  NAME");
    put_run(out, ' ', 21);
    put_text(out, "DATE");
    put_run(out, ' ', 7);
    put_text(out, "DATA PHONE");
    put_run(out, ' ', 4);
    put_text(out, "HOME PHONE");
    put_run(out, ' ', 4);
    put_text(out, "BBS ID\n");
    put_run(out, '-', 79);
    put_text(out, "\n");
    // Columns line up with the header by count: 3 digits and 3 blanks put the name at offset 6, 24
    // more and a blank put the date at 31, then come 42, 56 and 70. The formats pad but do not
    // cut, so a longer text pushes the rest of its row to the right.
    for (int i = 0; i < app_state.record_count; ++i) {
        const PestRecord& record = app_state.records[i];
        put_format(out, "%3d", i + 1);
        put_format(out, "   %-24s", record_name(record));
        put_format(out, " %-9s", field_text(record.entry_date, entry_date_width));
        put_format(out, "  %-12s", field_text(record.data_phone, phone_width));
        put_format(out, "  %-12s", field_text(record.home_phone, phone_width));
        put_format(out, "  %-8s\n", field_text(record.bbs_id, bbs_id_width));
    }
}

struct TitleLetter {
    char letter;
    const char* color;
    const char* after;
};

// The colours run from 31 to 37 and start again, so the eighth letter, L, has the same one as the
// first. With the gaps the title is 37 columns wide, the length of the rule drawn below it.
constexpr TitleLetter graphic_title[] = {
    {'T', "\x1b[1;31;40m", " "},
    {'h', "\x1b[1;32;40m", " "},
    {'e', "\x1b[1;33;40m", "    "},
    {'P', "\x1b[1;34;40m", " "},
    {'e', "\x1b[1;35;40m", " "},
    {'s', "\x1b[1;36;40m", " "},
    {'t', "\x1b[1;37;40m", "    "},
    {'L', "\x1b[1;31;40m", " "},
    {'i', "\x1b[1;32;40m", " "},
    {'s', "\x1b[1;33;40m", " "},
    {'t', "\x1b[1;34;40m", "   "},
    {'D', "\x1b[1;35;40m", " "},
    {'o', "\x1b[1;36;40m", " "},
    {'o', "\x1b[1;37;40m", " "},
    {'r', "\x1b[1;31;40m", "\n"},
};

// Widths of the rule under the ANSI header: rule, blanks, rule, ...
constexpr int graphic_rule_widths[] = {3, 3, 23, 3, 8, 2, 12, 2, 12, 2, 8};

void write_graphic_table(BulletinFile& out) {
    put_text(out, "\x1b[2J");
    put_text(out, "\n");
    put_format(out, "\x1b[%dC", 18);
    put_text(out, " ");
    for (const TitleLetter& letter : graphic_title) {
        put_text(out, letter.color);
        put_byte(out, letter.letter);
        put_text(out, letter.after);
    }
    put_format(out, "\x1b[%dC", 18);
    put_text(out, "\x1b[1;37;40m");
    put_text(out, " ");
    put_run(out, char(box_horizontal), 37);
    put_text(out, "\n\n");

    put_text(out, "\x1b[0;36;40mNo.");
    put_run(out, ' ', 3);
    put_text(out, "\x1b[0;35;40mName");
    put_run(out, ' ', 22);
    put_text(out, "\x1b[0;32;40mDate");
    put_run(out, ' ', 6);
    put_text(out, "\x1b[0;31;40mData Phone");
    put_run(out, ' ', 4);
    put_text(out, "\x1b[0;36;40mHome Phone");
    put_run(out, ' ', 4);
    put_text(out, "\x1b[0;35;40mBBS Name\n");

    put_text(out, "\x1b[1;37;40m");
    bool rule = true;
    // Rule and blanks alternate. Adding up the widths, the rules start at offsets 0, 6, 32, 42, 56
    // and 70, the same as the header words and the row values.
    for (int width : graphic_rule_widths) {
        put_run(out, rule ? char(box_horizontal) : ' ', width);
        rule = !rule;
    }
    put_text(out, "\n");

    for (int i = 0; i < app_state.record_count; ++i) {
        const PestRecord& record = app_state.records[i];
        // The escape codes stand outside the conversions, so the padding counts only visible
        // characters.
        put_format(out, "\x1b[1;34;40m%3d", i + 1);
        put_format(out, "   \x1b[1;35;40m%-24s", record_name(record));
        put_format(out, "  \x1b[1;32;40m%-9s", field_text(record.entry_date, entry_date_width));
        put_format(out, " \x1b[1;31;40m%-12s", field_text(record.data_phone, phone_width));
        put_format(out, "  \x1b[1;34;40m%-12s", field_text(record.home_phone, phone_width));
        put_format(out, "  \x1b[1;35;40m%-8s\n", field_text(record.bbs_id, bbs_id_width));
    }
}

// A bulletin that could not be opened or written whole keeps its old
// version, and the sysop is told.
bool write_table(const char* path, void (*write_rows)(BulletinFile&)) {
    BulletinFile out;
    // A file that cannot be begun gets no rows, so nothing is left in the shared buffer for the
    // next table.
    if (!out.file.begin(path)) {
        return false;
    }
    write_rows(out);
    return finish(out);
}

}  // namespace

void write_bulletins() {
    if (!write_table(app_state.bulletin_path, write_plain_table)) {
        door_cls();
        door_set_color(color_light_red);
        door_puts("\n\n\n\n\n\n\r");
        put_blanks(25);
        door_puts("Can't open bulletin ");
        door_puts("\n\n\r");
        put_blanks(23);
        door_puts("Notify Sysop of failure");
        log_failure("bulletin", app_state.bulletin_path);
        dos::delay(plain_failure_pause_ms);
    }
    if (!write_table(app_state.graphic_bulletin_path, write_graphic_table)) {
        door_cls();
        door_set_color(color_light_red);
        door_puts("\n\r\n\r\n\r\n\r");
        put_blanks(19);
        door_puts("Can't open GRAPHIC bulletin ");
        door_puts("\n\r");
        put_blanks(23);
        door_puts("Notify Sysop of failure");
        log_failure("bulletin", app_state.graphic_bulletin_path);
        dos::delay(graphic_failure_pause_ms);
    }
}
