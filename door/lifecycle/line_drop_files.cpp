// DORINFOx.DEF, CALLINFO.BBS, DOOR.SYS, DOOR32.SYS and GENERIC.SYS: drop files of one value a line.
//
// Each kind is read by a fixed table of rules, one per line it uses; lines
// between them are counted and skipped. A line the file does not have reads
// as an empty line, so nothing is ever taken from past the text read.
#include "door/lifecycle/line_drop_files.h"

#include "door/door_state.h"
#include "door/lifecycle/drop_file_text.h"
#include "door/lifecycle/time_keeping.h"
#include "pc/dos.h"

namespace {

constexpr char ctrl_z = 26;
constexpr uint16_t door_sys_short_form = 31;  // line ends of the 31-line DOOR.SYS

// The text being read, split into lines; one byte for the Ctrl-Z put after
// the text and one for the NUL that ends the last line.
PROGRAM_DATA constinit char line_text[line_drop_file_max + 2]{};
PROGRAM_DATA constinit uint16_t line_text_length = 0;
PROGRAM_DATA constinit uint16_t line_end_count = 0;
// The same text split again with each NUL byte of the file read as a
// blank: where its lines lie when no NUL ends one.
PROGRAM_DATA constinit char nul_free_text[line_drop_file_max + 2]{};
PROGRAM_DATA constinit uint16_t nul_free_length = 0;

enum class Conversion : uint8_t {
    text,                // Text(width) into a text field
    number,              // Number(width) into a number field
    flag,                // the line's first character's lowest bit
    com_line,            // "COM" and the port digit: port_number
    com_line_speed,      // a COM line, then the speed line after it (0: "Local")
    generic_com_line,    // a COM line; 0 gives "Local", others no speed
    dorinfo_name,        // this line, a space and the next, cut to 25
    dorinfo_graphics,    // bit 1 of the number
    callinfo_speed,      // one-digit speed code
    callinfo_colour,     // bit 1 of (first character - 'M')
    callinfo_local,      // a line beginning with "L" makes the call local
    door_sys_graphics,   // even second character: ANSI
    door_sys_short_end,  // a file of exactly 31 line ends stops here
    caller_graphics,     // a Flag that also switches ANSI control on
    door32_comm_type,    // 0 local, 1 serial, 2 socket
    door32_handle,       // the COM port (comm type 1) or the socket (2)
    door32_speed,        // the baud rate, unless the call is local
    upper_text,          // Text(width), upper-cased
    door32_emulation,    // 1 (ANSI) and above: ANSI
};

enum class Field : uint8_t {
    none,
    bbs_name,
    caller_name,
    caller_city,
    caller_security,
    connect_speed,
    dte_speed,
    node_number,
    event_time,
    minutes_left_at_start,
    user_record_number,
    time_adjustment,
    local_display,
    printer_on,
    page_bell,
    caller_alarm,
    error_corrected,
};

struct LineRule {
    uint8_t line;  // 1-based
    Conversion conversion;
    Field field;
    uint8_t width;
};

constexpr LineRule dorinfo_rules[] = {
    {1, Conversion::text, Field::bbs_name, 63},
    {4, Conversion::com_line_speed, Field::connect_speed, 5},
    {7, Conversion::dorinfo_name, Field::caller_name, 25},
    {9, Conversion::text, Field::caller_city, 24},
    {10, Conversion::dorinfo_graphics, Field::none, 0},
    {11, Conversion::text, Field::caller_security, 5},
    {12, Conversion::number, Field::minutes_left_at_start, 5},
};

constexpr LineRule callinfo_rules[] = {
    {1, Conversion::text, Field::caller_name, 25},
    {2, Conversion::callinfo_speed, Field::connect_speed, 0},
    {3, Conversion::text, Field::caller_city, 24},
    {4, Conversion::text, Field::caller_security, 5},
    {5, Conversion::number, Field::minutes_left_at_start, 5},
    {6, Conversion::callinfo_colour, Field::none, 0},
    {8, Conversion::number, Field::user_record_number, 5},
    {29, Conversion::callinfo_local, Field::connect_speed, 0},
    {30, Conversion::com_line, Field::none, 0},
    {32, Conversion::text, Field::dte_speed, 5},
    {34, Conversion::flag, Field::error_corrected, 0},
    {37, Conversion::text, Field::node_number, node_number_width},
};

constexpr LineRule door_sys_rules[] = {
    {1, Conversion::com_line_speed, Field::connect_speed, 5},
    {4, Conversion::text, Field::node_number, node_number_width},
    {5, Conversion::text, Field::dte_speed, 5},
    {6, Conversion::flag, Field::local_display, 0},
    {7, Conversion::flag, Field::printer_on, 0},
    {8, Conversion::flag, Field::page_bell, 0},
    {9, Conversion::flag, Field::caller_alarm, 0},
    {10, Conversion::text, Field::caller_name, 25},
    {11, Conversion::text, Field::caller_city, 24},
    {15, Conversion::text, Field::caller_security, 5},
    {19, Conversion::number, Field::minutes_left_at_start, 5},
    {20, Conversion::door_sys_graphics, Field::none, 0},
    {26, Conversion::number, Field::user_record_number, 5},
    {32, Conversion::door_sys_short_end, Field::none, 0},
    {37, Conversion::text, Field::event_time, 5},
    {38, Conversion::flag, Field::error_corrected, 0},
    {39, Conversion::caller_graphics, Field::none, 0},
    {42, Conversion::number, Field::time_adjustment, 5},
};

constexpr LineRule door32_sys_rules[] = {
    {1, Conversion::door32_comm_type, Field::connect_speed, 0},
    {2, Conversion::door32_handle, Field::none, 5},
    {3, Conversion::door32_speed, Field::connect_speed, 5},
    {5, Conversion::number, Field::user_record_number, 5},
    {6, Conversion::upper_text, Field::caller_name, 25},
    {8, Conversion::text, Field::caller_security, 5},
    {9, Conversion::number, Field::minutes_left_at_start, 5},
    {10, Conversion::door32_emulation, Field::none, 0},
    {11, Conversion::text, Field::node_number, node_number_width},
};

constexpr LineRule generic_sys_rules[] = {
    {2, Conversion::generic_com_line, Field::connect_speed, 0},
    {3, Conversion::number, Field::minutes_left_at_start, 5},
};

// CALLINFO.BBS speed codes. A code outside 0-5 names no speed: the call
// stays remote, on the port of line 30, with an empty connect_speed.
constexpr const char* callinfo_speeds[] = {"2400", "300", "1200", "9600", "19200", "Local"};
constexpr char local_speed[] = "Local";

struct TextField {
    char* text;
    size_t size;
};

template <size_t N>
TextField text_field_of(char (&field)[N]) {
    return {field, N};
}

TextField text_field(Field field) {
    switch (field) {
    case Field::bbs_name: return text_field_of(door_state.bbs_name);
    case Field::caller_name: return text_field_of(door_state.caller_name);
    case Field::caller_city: return text_field_of(door_state.caller_city);
    case Field::caller_security: return text_field_of(door_state.caller_security);
    case Field::connect_speed: return text_field_of(door_state.connect_speed);
    case Field::dte_speed: return text_field_of(door_state.dte_speed);
    case Field::node_number: return text_field_of(door_state.node_number);
    case Field::event_time: return text_field_of(door_state.event_time);
    default: return {nullptr, 0};
    }
}

void store_number(Field field, int16_t value) {
    switch (field) {
    case Field::minutes_left_at_start: door_state.minutes_left_at_start = value; break;
    case Field::user_record_number: door_state.user_record_number = uint16_t(value); break;
    case Field::time_adjustment: door_state.time_adjustment = value; break;
    default: break;
    }
}

void store_flag(Field field, Flag value) {
    switch (field) {
    case Field::local_display: door_state.local_display = value; break;
    case Field::printer_on: door_state.printer_on = value; break;
    case Field::page_bell: door_state.page_bell = value; break;
    case Field::caller_alarm: door_state.caller_alarm = value; break;
    case Field::error_corrected: door_state.error_corrected = value; break;
    default: break;
    }
}

// Where line k (1-based) of a split text begins; `length` past its last line.
uint16_t line_offset(const char* text, uint16_t length, uint16_t k) {
    uint16_t at = 0;
    for (uint16_t n = 1; n < k; ++n) {
        while (at < length && text[at] != 0) ++at;
        if (at >= length) return length;
        ++at;
    }
    return at;
}

// Line k (1-based) of the split text; "" past its last line.
const char* line_at(uint16_t k) {
    uint16_t at = line_offset(line_text, line_text_length, k);
    return at < line_text_length ? line_text + at : "";
}

// The length of line k when no NUL of the file stands in it or in a line
// before it (one would have ended a line there); else 0xFFFF.
size_t whole_line_length(uint16_t k) {
    constexpr size_t not_whole = 0xFFFF;
    uint16_t at = line_offset(line_text, line_text_length, k);
    if (at != line_offset(nul_free_text, nul_free_length, k)) return not_whole;
    if (at >= line_text_length) return 0;
    size_t n = bounded_length(line_text + at, line_text_length - at);
    return n == bounded_length(nul_free_text + at, nul_free_length - at) ? n : not_whole;
}

// Whether the caller's name, as the rule takes it, fits caller_name whole.
bool name_fits(const LineRule& rule) {
    size_t first = whole_line_length(rule.line);
    if (rule.conversion != Conversion::dorinfo_name) return first <= rule.width;
    size_t last = whole_line_length(uint16_t(rule.line + 1));
    return first + (first < rule.width ? 1 + last : last) <= rule.width;
}

void store_text(Field field, const char* text, size_t width) {
    TextField f = text_field(field);
    if (f.text != nullptr) copy_text(f.text, f.size, text, width);
}

Flag flag_of(const char* line) { return Flag(uint8_t(line[0]) & 1); }

// The port digit of "COMn"; a line without one names port 0.
uint16_t com_port_digit(const char* line) {
    if (bounded_length(line, 4) < 4) return 0;
    char digit = line[3];
    return digit >= '0' && digit <= '9' ? uint16_t(digit - '0') : 0;
}

void set_caller_ansi(uint16_t value) {
    door_state.caller_ansi = value;
    if (value == 1) door_state.ansi_control = 1;
}

// Comm type 0 is a local call; an unknown type reads as a serial port, whose
// handle then names the COM port.
void read_comm_type(const LineRule& rule, const char* line) {
    int16_t type = read_number(line, 0xFFFF);
    door_state.comm_type = type == 0   ? CommType::local
                           : type == 2 ? CommType::socket
                                       : CommType::serial;
    if (door_state.comm_type == CommType::local)
        store_text(rule.field, local_speed, sizeof local_speed);
}

// Returns false when reading stops at this rule.
bool apply(const LineRule& rule, const char* line) {
    switch (rule.conversion) {
    case Conversion::text: store_text(rule.field, line, rule.width); break;
    case Conversion::number: store_number(rule.field, read_number(line, rule.width)); break;
    case Conversion::flag: store_flag(rule.field, flag_of(line)); break;
    case Conversion::com_line: door_state.port_number = com_port_digit(line); break;
    case Conversion::com_line_speed:
        door_state.port_number = com_port_digit(line);
        if (door_state.port_number == 0)
            store_text(rule.field, local_speed, sizeof local_speed);
        else
            store_text(rule.field, line_at(uint16_t(rule.line + 1)), rule.width);
        break;
    case Conversion::generic_com_line:
        door_state.port_number = com_port_digit(line);
        store_text(rule.field, door_state.port_number == 0 ? local_speed : "", sizeof local_speed);
        break;
    case Conversion::dorinfo_name: {
        char name[sizeof door_state.caller_name];
        copy_text(name, sizeof name, line, rule.width);
        size_t n = bounded_length(name, rule.width);
        if (n < rule.width) {
            name[n++] = ' ';
            copy_text(name + n, sizeof name - n, line_at(uint16_t(rule.line + 1)), rule.width - n);
        }
        store_text(rule.field, name, rule.width);
        break;
    }
    case Conversion::dorinfo_graphics:
        set_caller_ansi(uint16_t(read_number(line, 0xFFFF) >> 1 & 1));
        break;
    case Conversion::callinfo_speed: {
        unsigned code = unsigned(uint8_t(line[0]) - '0');
        store_text(rule.field, code < 6 ? callinfo_speeds[code] : "", sizeof local_speed);
        break;
    }
    case Conversion::callinfo_colour:
        // An empty line names no colour.
        if (line[0] != 0) set_caller_ansi(uint16_t((uint8_t(line[0]) - 'M') >> 1 & 1));
        break;
    case Conversion::callinfo_local:
        if (line[0] == 'L') store_text(rule.field, local_speed, sizeof local_speed);
        break;
    case Conversion::door_sys_graphics:
        // A line too short to have a second character names no colour.
        set_caller_ansi(line[0] != 0 && line[1] != 0 && (uint8_t(line[1]) & 1) == 0 ? 1 : 0);
        break;
    case Conversion::door_sys_short_end: return line_end_count != door_sys_short_form;
    case Conversion::caller_graphics:
        door_state.caller_graphics = flag_of(line);
        if (door_state.caller_graphics == 1) door_state.ansi_control = 1;
        break;
    case Conversion::door32_comm_type: read_comm_type(rule, line); break;
    case Conversion::door32_handle: {
        uint16_t handle = uint16_t(read_number(line, rule.width));
        if (door_state.comm_type == CommType::socket)
            door_state.socket_handle = handle;
        else if (door_state.comm_type == CommType::serial)
            door_state.port_number = handle;
        break;
    }
    case Conversion::door32_speed:
        if (door_state.comm_type != CommType::local) {
            store_text(rule.field, line, rule.width);
            store_text(Field::dte_speed, line, rule.width);
        }
        break;
    case Conversion::upper_text: {
        char text[sizeof door_state.caller_name];
        copy_text(text, sizeof text, line, rule.width);
        for (char* c = text; *c != 0; ++c)
            if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
        store_text(rule.field, text, rule.width);
        break;
    }
    case Conversion::door32_emulation:
        set_caller_ansi(read_number(line, 0xFFFF) >= 1 ? 1 : 0);
        break;
    }
    return true;
}

template <size_t N>
void read_by(const LineRule (&rules)[N]) {
    for (const LineRule& rule : rules) {
        if (rule.field == Field::caller_name) door_state.caller_name_cut = name_fits(rule) ? 0 : 1;
        if (!apply(rule, line_at(rule.line))) return;
    }
}

// The bytes read, with a Ctrl-Z after them, split into lines; with
// `nul_as_blank`, a NUL byte of the file is read as a blank.
uint16_t split_text(char* text, uint16_t& length, uint16_t done, bool nul_as_blank) {
    for (uint16_t i = 0; i < done; ++i) {
        char c = char(door_state.pcboard_record[i]);
        text[i] = nul_as_blank && c == 0 ? ' ' : c;
    }
    text[done] = ctrl_z;
    length = uint16_t(done + 1);
    uint16_t ends = split_lines(text, length);
    text[length] = 0;
    return ends;
}

bool holds_cr(const char* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i)
        if (text[i] == '\r') return true;
    return false;
}

}  // namespace

uint16_t split_lines(char* text, uint16_t& length) {
    // Linux boards end their lines with LF alone; a file with any CR in it
    // is a DOS one, whose lone LF is a byte of its line.
    const bool lf_ends_lines = !holds_cr(text, length);
    uint16_t ends = 0;
    uint16_t out = 0;
    for (uint16_t i = 0; i < length; ++i) {
        char c = text[i];
        bool last = i + 1 == length;
        if ((c == '\r' || c == ctrl_z) && !last && text[i + 1] == '\n') {
            text[out++] = 0;
            ++ends;
            ++i;
        } else if (c == '\n' && lf_ends_lines) {
            text[out++] = 0;
            ++ends;
        } else if ((c == '\r' || c == ctrl_z) && last) {
            // dropped
        } else {
            text[out++] = c;
        }
    }
    length = out;
    return ends;
}

int read_line_drop_file(const char* path, DropFileKind kind) {
    dos::Handle handle = dos::no_handle;
    if (dos::open(path, dos::Access::read, dos::Share::deny_none, handle) != dos::dos_ok) return 1;
    uint16_t done = 0;
    if (dos::read(handle, door_state.pcboard_record, line_drop_file_max, done) != dos::dos_ok ||
        done == 0) {
        dos::close(handle);
        return 2;
    }
    door_state.pcboard_record_length = done;
    line_end_count = split_text(line_text, line_text_length, done, false);
    split_text(nul_free_text, nul_free_length, done, true);

    door_state.local_display = 1;
    switch (kind) {
    case DropFileKind::dorinfo:
        read_by(dorinfo_rules);
        door_state.use_users_file = 0;
        break;
    case DropFileKind::callinfo_bbs:
        read_by(callinfo_rules);
        door_state.use_users_file = 0;
        break;
    case DropFileKind::door_sys:
        read_by(door_sys_rules);
        door_state.minutes_used_before = 0;
        break;
    case DropFileKind::door32_sys:
        read_by(door32_sys_rules);
        door_state.minutes_used_before = 0;
        door_state.use_users_file = 0;
        break;
    case DropFileKind::generic_sys:
        read_by(generic_sys_rules);
        door_state.use_users_file = 0;
        break;
    default: break;
    }

    char now[clock_text_size];
    clock_time_text(now);
    copy_text(door_state.logon_time, sizeof door_state.logon_time, now, 5);
    dos::close(handle);
    return 0;
}
