// The sysop's function and Alt keys at the PC's keyboard.
#include "door/sysop/sysop_keys.h"

#include "door/console/door_input.h"
#include "door/console/local_screen.h"
#include "door/console/screen_window.h"
#include "door/door_state.h"
#include "door/lifecycle/pcboard_sys.h"
#include "door/sysop/chat.h"
#include "door/sysop/dos_shell.h"
#include "door/sysop/status_line.h"

namespace {

// Only records the exit and returns: control goes back through take_common_key to sysop_key, which
// still reports the key as taken.
void send_caller_back() {
    door_state.exit_reason = exit_sysop;
    door_state.door_abort = 1;
}

void switch_local_display() {
    door_state.local_display =
        toggle_pcboard_switch(door_state.local_display, pcboard_new::display);
    // Zero is the state after the toggle, so the display has just gone off: the screen is wiped
    // and the status line is not redrawn.
    if (door_state.local_display == 0) {
        local_clear_screen();
        return;
    }
    local_set_cursor(1, 1);
    local_write(door_state.door_messages[message_display_on]);
    status_clear();
    status_line_refresh();
}

// Keys that work with every drop file.
bool take_common_key(uint16_t key) {
    switch (key) {
    case sysop_keycode::alt_h: status_next_page(); return true;
    case sysop_keycode::f5: sysop_shell(); return true;
    case sysop_keycode::f8: send_caller_back(); return true;
    case sysop_keycode::f9: switch_local_display(); return true;
    case sysop_keycode::f10: sysop_chat(); return true;
    default: return false;
    }
}

// PCBoard's switches and sysop flag, not offered with DOOR.SYS, DOOR32.SYS or CALLINFO.BBS.
bool take_pcboard_key(uint16_t key) {
    DoorState& s = door_state;
    switch (key) {
    case sysop_keycode::alt_x: status_flag_key(flag_request_dos); return true;
    case sysop_keycode::alt_n: status_flag_key(flag_request_next); return true;
    // Each switch key stores what the toggle returns, keeping the field in step with its two
    // characters in pcboard_record, and refreshes the status line only after that.
    case sysop_keycode::f3:
        s.printer_on = toggle_pcboard_switch(s.printer_on, pcboard_new::printer);
        status_line_refresh();
        return true;
    case sysop_keycode::f7:
        s.caller_alarm = toggle_pcboard_switch(s.caller_alarm, pcboard_new::caller_alarm);
        s.local_bell_off = s.caller_alarm;
        status_line_refresh();
        return true;
    case sysop_keycode::f4:
        s.page_bell = toggle_pcboard_switch(s.page_bell, pcboard_new::page_bell);
        status_line_refresh();
        return true;
    default: return false;
    }
}

// Tests by exclusion, so a new DropFileKind gets the PCBoard keys unless it is added here.
bool pcboard_keys_offered() {
    return door_state.drop_file_kind != DropFileKind::door_sys &&
           door_state.drop_file_kind != DropFileKind::door32_sys &&
           door_state.drop_file_kind != DropFileKind::callinfo_bbs;
}

}  // namespace

uint16_t sysop_key(uint16_t key) {
    // Cleared before the lookup, so even a key that nothing takes drops an earlier request.
    // Clearing after take_pcboard_key could wipe a request that status_flag_key had just made.
    status_line.flag_request = flag_request_none;
    if (take_common_key(key)) return 1;
    if (!pcboard_keys_offered()) return 0;
    return take_pcboard_key(key) ? 1 : 0;
}

// Any nonzero flag counts as set. Two bytes are written without a NUL, so offset + 1 must lie
// inside pcboard_record. With flag 1 and offset 4, byte 4 becomes a space, byte 5 becomes '0' and
// 0 is returned. The caller must store that result.
uint16_t toggle_pcboard_switch(uint16_t flag, uint16_t offset) {
    const char* text = flag != 0 ? " 0" : "-1";
    door_state.pcboard_record[offset] = uint8_t(text[0]);
    door_state.pcboard_record[offset + 1] = uint8_t(text[1]);
    return flag != 0 ? 0 : 1;
}
