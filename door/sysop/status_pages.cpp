// The pages of the status line: caller information, help, port status, blank.
#include "door/sysop/status_pages.h"

#include <cstddef>

#include "door/bios_video.h"
#include "door/console/control_bytes.h"
#include "door/console/local_screen.h"
#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "door/serial/serial.h"
#include "door/sysop/status_line.h"

namespace {

// One byte of the 81 is kept for the terminating 0, which leaves 80 characters, a full row.
constexpr int line_capacity = status_line_size - 1;
constexpr int screen_width = 80;
// The caller page's first text, before the two times, fills this many
// columns together with the node number.
constexpr int first_text_width = 67;
constexpr int help_hint_column = 46;
constexpr int door_name_end_column = 79;
constexpr int time_of_day_length = 5;  // HH:MM of HH:MM:SS

constexpr int port_second_column = 20;
constexpr int port_modem_column = 50;
constexpr int port_mark_column = 67;
constexpr int indent_column = 3;
// The same two indexes serve both modem texts of the port page: in " CTS:   DCD:  " and " DSR:
// DTR:  " positions 6 and 13 are blanks after the colons.
constexpr int cts_digit_index = 6;
constexpr int second_digit_index = 13;

constexpr char flag_letters[] = "NX ";

// A read-only view for building the pages; code here that changes door_state has to name it
// directly.
const DoorState& state() { return door_state; }

int text_length(const char* text) {
    int length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Appends at most `max` bytes of `text`, never past the line's capacity.
void append(char* line, const char* text, int max = line_capacity) {
    int length = text_length(line);
    // The count is tested before the byte is read, so a field without a terminating 0 is not read
    // past its end. Text that does not fit the line is cut off.
    for (int i = 0; i < max && text[i] != 0 && length < line_capacity; ++i)
        line[length++] = text[i];
    line[length] = 0;
}

// A fixed-size DoorState text, read no further than its field.
template <size_t N>
void append_field(char* line, const char (&field)[N]) {
    append(line, field, int(N));
}

// A caller's text from the drop file, its control bytes shown as the placeholder.
template <size_t N>
void append_caller_text(char* line, const char (&field)[N]) {
    // Marks where the new text starts, so that only the caller's bytes are replaced and the text
    // already in the line stays as it is.
    int from = text_length(line);
    append_field(line, field);
    replace_control_bytes(line + from, line_capacity - from);
}

template <size_t N>
int field_length(const char (&field)[N]) {
    // A field filled to its last byte has no terminating 0 and counts as N long.
    int length = 0;
    while (length < int(N) && field[length] != 0) ++length;
    return length;
}

// Only lengthens: a line already at or beyond the width keeps its text, and whatever is appended
// next starts further right.
void pad_to(char* line, int width) {
    int length = text_length(line);
    if (width > line_capacity) width = line_capacity;
    while (length < width) line[length++] = ' ';
    line[length] = 0;
}

void append_decimal(char* line, unsigned value) {
    char digits[6] = {};
    int count = 0;
    // Digits come out lowest first and are reversed below: 110 gives 0, 1, 1 and then "110". The
    // loop runs at least once, so 0 is shown as "0"; five digits hold any 16-bit value.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 5);
    char text[6] = {};
    for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    append(line, text);
}

bool is_kind(DropFileKind kind) { return state().drop_file_kind == kind; }

bool node_in_row_colour() {
    return (is_kind(DropFileKind::pcboard_sys) && state().pcboard_old_format) ||
           is_kind(DropFileKind::generic_sys);
}

bool shows_security_level() {
    if (is_kind(DropFileKind::generic_sys)) return false;
    if (is_kind(DropFileKind::pcboard_sys))
        return !state().pcboard_old_format && state().use_users_file;
    return true;
}

bool security_as_text() {
    return is_kind(DropFileKind::callinfo_bbs) || is_kind(DropFileKind::door_sys) ||
           is_kind(DropFileKind::door32_sys) || is_kind(DropFileKind::dorinfo);
}

bool shows_switch_marks() {
    return is_kind(DropFileKind::pcboard_sys) || is_kind(DropFileKind::generic_sys);
}

// status_flag_key does not test the display itself; this test keeps draw_flag_toggle from reading
// the screen and changing the record while the local display is off.
bool shows_sysop_flag() { return is_kind(DropFileKind::pcboard_sys) && state().local_display == 1; }

void build_first_line(char* line) {
    line[0] = 0;
    if (!is_kind(DropFileKind::generic_sys)) {
        append(line, "(");
        append_field(line, state().connect_speed);
        // A speed of 9600 gives "(9600E) " on an error-corrected remote call and "(9600) "
        // otherwise.
        append(line, state().error_corrected != 0 && state().local_mode == 0 ? "E) " : ") ");
    }
    if (state().user_record_number == 1)
        append(line, "SYSOP");
    else
        append_caller_text(line, state().caller_name);
    if (state().caller_city[0] != 0) {
        append(line, " - ");
        append_caller_text(line, state().caller_city);
    }
    // Node "12" takes 3 columns with its space and this text is padded to 65, so the time of day
    // fills columns 69 to 73. The space after it is column 74, status_flag_column, where the sysop
    // flag goes.
    pad_to(line, first_text_width - field_length(state().node_number));
    append(line, state().current_time, time_of_day_length);
    append(line, " ");
    append_field(line, state().logon_time);
    append(line, " ");
}

void build_second_line(char* line) {
    line[0] = 0;
    append_field(line, state().today_date);
    if (shows_security_level()) {
        append(line, "  Sec=");
        if (security_as_text())
            append_field(line, state().caller_security);
        else
            append_decimal(line, state().caller_security_level);
    }
    append(line, "          ");
    if (shows_switch_marks()) {
        if (state().caller_alarm != 0) append(line, "(A)");
        if (state().page_bell != 0) append(line, "(B)");
        if (state().printer_on != 0) append(line, "(P)");
    }
    // 45 characters come first, so the hint starts in column 46 when the line starts in column 1.
    pad_to(line, help_hint_column - 1);
    append(line, "ALT-H=Help");
    // An 18-character name is padded to 61 and fills columns 62 to 79. The hint ends at 55, so a
    // name longer than 24 characters follows it directly and is no longer right-aligned.
    pad_to(line, door_name_end_column - text_length(door_name));
    append(line, door_name);
}

void draw_sysop_flag(uint8_t flag) {
    local_set_cursor(status_first_row, status_flag_column);
    // A cleared flag is drawn in the plain row colour, so the empty cell does not differ from the
    // row around it.
    local_set_attr(flag == ' ' ? status_attr::row : status_attr::highlight);
    local_putc(flag);
}

void write_at(int row, int column, const char* text) {
    local_set_cursor(row, column);
    local_write(text);
}

void write_mark_at(int row, int column, const char* text) {
    local_set_attr(status_attr::highlight);
    write_at(row, column, text);
    // write_at uses whatever colour is current, so the row colour must be back before the next
    // text.
    local_set_attr(status_attr::row);
}

char digit(uint16_t flag) { return flag != 0 ? '1' : '0'; }

}  // namespace

// Leaves the cursor just after the node number, with the row colour set; the pages drawn next
// depend on both.
void draw_node_field() {
    local_set_cursor(status_first_row, 1);
    local_set_attr(node_in_row_colour() ? status_attr::row : status_attr::node);
    local_write(state().node_number);
    if (state().node_number[0] != 0) local_putc(' ');
    local_set_attr(status_attr::row);
}

void draw_caller_page() {
    // Must come before build_first_line, which copies current_time into the line.
    clock_time_text(door_state.current_time);
    build_first_line(status_line.first_line);
    local_write(status_line.first_line);
    build_second_line(status_line.second_line);
    // No cursor is set between the two texts: the second goes on where the first ended, so the
    // width of the first line decides where this one starts.
    local_write(status_line.second_line);
    // Drawn last, since the first line would otherwise overwrite the flag with its own text.
    if (shows_sysop_flag()) draw_sysop_flag(door_state.pcboard_record[pcboard_sysop_flag_offset]);
}

void draw_flag_toggle() {
    if (!shows_sysop_flag()) return;
    local_set_cursor(status_first_row, status_flag_column);
    // The character on the screen decides the toggle, so the cursor must be on the flag's cell
    // first. With N shown, a request for N gives a space, while a request for X replaces it with
    // X.
    const uint8_t shown = bios_read_char();
    const uint16_t request = status_line.flag_request;
    // A request of 2 or more picks the space at index 2, which clears the flag.
    const uint8_t letter =
        uint8_t(flag_letters[request < flag_request_none ? request : uint16_t(flag_request_none)]);
    const uint8_t flag = shown == letter ? uint8_t(' ') : letter;
    door_state.pcboard_record[pcboard_sysop_flag_offset] = flag;
    draw_sysop_flag(flag);
}

void draw_help_page() {
    local_write(" Alt ->  N=Next X=DOS H=Com port status");
    write_at(status_second_row,
             indent_column,
             " F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");
}

void draw_port_page() {
    serial_modem_status();
    const SerialPortStatus port = serial_port_status();

    local_write(" DTE Baud: ");
    local_write(state().dte_speed);

    write_at(status_first_row, port_second_column, " ErrCorr: ");
    local_write(state().error_corrected != 0 ? "Yes" : "No");

    write_at(status_second_row, indent_column, " Carrier : ");
    local_write(state().connect_speed);

    write_at(status_second_row, port_second_column, " Uart   : ");
    if (state().connect_speed[0] == 'L')
        local_write("N/A");
    else if (port.fifo_enabled)
        local_write("16550A FIFO enabled");
    else
        local_write("8250/16450");

    char cts_dcd[] = " CTS:   DCD:  ";
    // CTS is not read as a flag of its own: it shows 1 while tx_stalled is 0, the reverse of the
    // digits beside it.
    cts_dcd[cts_digit_index] = state().tx_stalled == 0 ? '1' : '0';
    cts_dcd[second_digit_index] = digit(state().dcd_on);
    write_at(status_first_row, port_modem_column, cts_dcd);

    char dsr_dtr[] = " DSR:   DTR:  ";
    dsr_dtr[cts_digit_index] = digit(state().dsr_on);
    dsr_dtr[second_digit_index] = digit(state().dtr_on);
    write_at(status_second_row, port_modem_column, dsr_dtr);

    // The modem texts end in column 63, so marks from column 67 on leave them readable.
    if (port.output_held) write_mark_at(status_second_row, port_mark_column, "FLOW");
    if (port.queue_refused) write_mark_at(status_first_row, port_mark_column, "TQUEUE FULL");
}

void draw_blank_page() {
    static constexpr char pad_text[screen_width + 1] =
        "                                                                                ";
    local_set_attr(status_attr::row);
    write_at(status_first_row, 1, pad_text);
    // Only 79 spaces, so that local_write does not run past the last cell of the screen; column 80
    // is filled by the single bios_write_char that follows.
    write_at(status_second_row, 1, pad_text + 1);
    bios_write_char(' ', status_attr::row);
}
