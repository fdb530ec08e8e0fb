// The start and the end of a door run: door_init and door_exit.
#include "door/lifecycle/door_init.h"

#include <cstddef>

#include "door/console/caller_window.h"
#include "door/console/door_output.h"
#include "door/lifecycle/line_drop_files.h"
#include "door/lifecycle/pcboard_sys.h"
#include "door/lifecycle/port_argument.h"
#include "door/lifecycle/time_keeping.h"
#include "door/lifecycle/users_file.h"
#include "door/serial/serial.h"
#include "door/sysop/status_line.h"  // hook: the status refresh
#include "pc/dos.h"

namespace {

// Where `name` occurs in `text`, or nullptr.
const char* find_text(const char* text, const char* name) {
    for (; *text != 0; ++text) {
        size_t i = 0;
        while (name[i] != 0 && text[i] == name[i]) ++i;
        if (name[i] == 0) return text;
    }
    return nullptr;
}

size_t length_of(const char* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// A local caller sits at the PC's own screen; without one he sees nothing.
bool screen_shown() {
    const char* display = dos::getenv(dos::display_variable);
    if (display == nullptr) return true;
    const char* none = dos::no_display;
    while (*none != 0 && *display == *none) ++display, ++none;
    return *none != 0 || *display != 0;
}

bool caller_on_inherited_socket() {
    return door_state.drop_file_kind == DropFileKind::door32_sys &&
           door_state.comm_type == CommType::socket;
}

bool newer_pcboard() {
    return door_state.drop_file_kind == DropFileKind::pcboard_sys &&
           door_state.pcboard_old_format == 0;
}

void hand_back_pcboard_sys() {
    if (door_state.pcboard_file == dos::no_handle) return;
    if (door_state.exit_reason == exit_hang_up) {
        for (uint16_t i = pcboard_blank_first; i <= pcboard_blank_last; ++i)
            door_state.pcboard_record[i] = ' ';
    } else {
        door_state.time_credit = int16_t(door_state.time_credit + door_state.time_adjustment);
        door_state.time_adjustment = 0;
        uint16_t offset = door_state.pcboard_old_format == 1 ? pcboard_old::time_credit
                                                             : pcboard_new::time_credit;
        pcboard_put_word(uint16_t(door_state.time_credit), offset);
    }
    uint32_t position = 0;
    uint16_t done = 0;
    dos::seek(door_state.pcboard_file, 0, dos::SeekFrom::start, position);
    dos::write(
        door_state.pcboard_file, door_state.pcboard_record, door_state.pcboard_record_length, done);
    dos::close(door_state.pcboard_file);
    door_state.pcboard_file = dos::no_handle;
}

}  // namespace

DropFileKind recognise_drop_file(const char* upper_path) {
    for (const DropFileKindName& name : drop_file_kind_names) {
        const char* at = find_text(upper_path, name.text);
        if (at == nullptr) continue;
        if (name.kind == DropFileKind::dorinfo) {
            char node = at[length_of(name.text)];
            if (node != 0) door_state.node_number[0] = node;
        }
        return name.kind;
    }
    return DropFileKind::none;
}

int door_init(char* drop_file_path, const char* second_argument) {
    door_state.current_attr = color_light_grey;
    for (char* c = drop_file_path; *c != 0; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');

    door_state.drop_file_kind = recognise_drop_file(drop_file_path);
    if (door_state.drop_file_kind == DropFileKind::none) return door_init_unknown_kind;

    int code = door_state.drop_file_kind == DropFileKind::pcboard_sys
                   ? read_pcboard_sys(drop_file_path)
                   : read_line_drop_file(drop_file_path, door_state.drop_file_kind);
    if (code != door_init_ok) return code;

    if (door_state.use_users_file == 1) {
        code = read_users_record(second_argument);
        if (code != door_init_ok) return code;
    }

    if (is_local_call()) {
        if (!screen_shown()) return door_init_no_screen;
        door_state.local_mode = 1;
    } else if (caller_on_inherited_socket()) {
        // The socket is the caller's line; a port argument is not looked at.
        door_state.local_mode = 0;
        if (serial_use_socket(door_state.socket_handle) != 0) return door_init_no_fossil;
    } else {
        door_state.local_mode = 0;
        code = parse_port_spec(second_argument);
        if (code != door_init_ok) return code;
    }

    door_start_clock();
    serial_open(door_state.port_number);

    status_clear();
    for (char& c : door_state.door_input_buffer) c = 0;
    status_line_refresh();

    adjust_for_event();
    door_newline();
    if (door_state.pcboard_old_format == 1) compute_old_format_minutes_left();
    return door_init_ok;
}

void door_exit() {
    if (newer_pcboard()) pcboard_put_word(uint16_t(door_minutes_left()), pcboard_new::minutes_left);
    // The drain at close polls the keyboards; a time check there would end
    // it at once once the minutes are gone, dropping the exit text.
    stop_time_check();
    if (door_state.drop_file_kind == DropFileKind::pcboard_sys) hand_back_pcboard_sys();

    // Closed in either layout: a users file left open would stay held
    // until the program ends.
    if (door_state.users_file != dos::no_handle) {
        dos::close(door_state.users_file);
        door_state.users_file = dos::no_handle;
    }

    if (output_stalled()) {
        dos::InterruptGuard guard;
        serial_discard_output();
    }

    bool to_caller = !carrier_lost();
    if (to_caller) {
        door_newline();
        if (door_state.caller_ansi != 0) door_set_color(int16_t(door_state.exit_color));
    } else if (!output_stalled()) {
        door_state.exit_reason = exit_carrier_lost;
        door_state.local_display = 1;
        // A run ended from outside leaves the line to whoever ended it.
        if (door_state.offhook_after_carrier_loss == 1 &&
            dos::end_request() == dos::EndRequest::none)
            serial_hang_up();
    }

    const char* text = door_state.exit_reason < exit_message_count
                           ? door_state.exit_messages[door_state.exit_reason]
                           : nullptr;
    if (text != nullptr) {
        if (to_caller)
            for (const char* c = text; *c != 0; ++c) door_putc(uint8_t(*c));
        else
            door_puts_local(text);
    }
    // Sent like the exit text: a send that waits for room gives up once the
    // run is cut off.
    door_close_caller_window();

    // With door_abort held at 0 the close waits for the queued output; for
    // a visit that was cut off, only so long.
    Flag abort = door_state.door_abort;
    door_state.door_abort = 0;
    if (abort != 0) door_state.drain_tick_limit = cut_off_drain_ticks;
    serial_close();
    door_state.door_abort = abort;
}
