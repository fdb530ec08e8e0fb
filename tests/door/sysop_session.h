// A caller seated in the door state as a drop file would leave him, for the sysop console's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/console/door_input.h"
#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "door/serial/serial.h"
#include "door/sysop/status_line.h"
#include "tests/support/scenario.h"

namespace sysop_test {

template <size_t N>
void set_text(char (&field)[N], const char* text) {
    size_t i = 0;
    for (; i + 1 < N && text[i] != 0; ++i) field[i] = text[i];
    field[i] = 0;
}

// JOHN SMITH from TAMPA at 2400 with error correction and ANSI on node "  ", logged
// on at 13:58 with an hour left, security 10 (text "20" in the line-oriented files), PCBoard
// switches all off and no sysop flag. Runs inside the door program.
inline void seat_john_smith(DropFileKind kind) {
    DoorState& s = door_state;
    s.drop_file_kind = kind;
    s.use_users_file = kind == DropFileKind::pcboard_sys ? 1 : 0;
    set_text(s.node_number, "  ");
    set_text(s.connect_speed, "2400");
    set_text(s.dte_speed, "9600");
    s.error_corrected = 1;
    s.caller_ansi = 1;
    s.ansi_control = 1;
    set_text(s.caller_name, "JOHN SMITH");
    set_text(s.caller_city, "TAMPA");
    set_text(s.logon_time, "13:58");
    door_start_clock();
    s.minutes_left_at_start = 60;
    set_text(s.caller_security, "20");
    s.caller_security_level = 10;
    s.user_record_number = 7;
    const char switches[] = "-1 0 0 0 ";  // display, printer, page bell, alarm, sysop flag
    for (int i = 0; switches[i] != 0; ++i) s.pcboard_record[i] = uint8_t(switches[i]);
    s.pcboard_record_length = 128;
}

// For a run that changes nothing after seating the caller.
inline void nothing() {}

// What the status line leaves of a row: the text from `column` (1-based) on,
// `count` characters, trailing blanks removed.
inline std::string trimmed(const std::string& row, int column, int count) {
    std::string text = row.substr(size_t(column - 1), size_t(count));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// What the application does with a key it got, on the door's main line.
using KeyAction = std::function<void(uint16_t)>;

// The door's key poll until the sysop types 'q' or the run is ending; the
// keys that reached the application are kept in `keys`.
inline void poll_keys(std::vector<uint16_t>& keys, const KeyAction& on_key) {
    while (door_state.door_abort != 1) {
        const uint16_t key = door_getkey();
        if (key == 'q' && door_state.key_source == key_source_local) return;
        if (key == 0) continue;
        keys.push_back(key);
        if (on_key) on_key(key);
    }
}

// The door between door_init and door_exit, cut down to what the sysop
// console needs: the caller seated, COM1 opened (unless local), the status
// line drawn, keys polled until the sysop's 'q' or the end of the run.
// Returns the exit reason.
inline int run_door(pest_test::Scenario& s, DropFileKind kind, const std::function<void()>& adjust,
                    std::vector<uint16_t>& keys, const KeyAction& on_key = {}) {
    return s.run([&] {
        seat_john_smith(kind);
        adjust();
        serial_open(1);
        status_clear();
        status_line_refresh();
        poll_keys(keys, on_key);
        serial_close();
        return int(door_state.exit_reason);
    });
}

}  // namespace sysop_test
