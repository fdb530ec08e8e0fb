// Keys from both keyboards, the line editor, the prompts and Ctrl-Break.
#include "door/console/door_input.h"

#include <cstring>

#include "door/console/caller_keys.h"
#include "door/console/door_output.h"
#include "door/console/screen_window.h"
#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"  // hook: the time check
#include "door/serial/clock_tick.h"
#include "door/serial/serial.h"
#include "door/sysop/status_line.h"  // hook: the status refresh
#include "door/sysop/sysop_keys.h"   // hook: the sysop key
#include "pc/dos.h"

namespace {

constexpr uint8_t keyboard_interrupt = 0x16;

enum class KeyboardFunction : uint8_t {
    read_key = 0x00,
    key_waiting = 0x01,
};

constexpr uint16_t scan_code_bits = 0xFF00;  // AH of a key from the keyboard BIOS
constexpr uint16_t enter_key = 13;
// After a caller's NUL this byte gives no key and the next byte is read as
// the scan code instead.
constexpr uint8_t skipped_scan_code = 14;
constexpr uint8_t backspace_key = 8;
// Most terminals send DEL for their Backspace key.
constexpr uint8_t delete_key = 0x7F;
constexpr uint8_t first_printable = 32;
constexpr char bell_text[] = "\a";
constexpr uint8_t ctrl_c_character = 3;

// Ctrl-Break and Ctrl-C at the PC are the sysop's: they send the caller
// back as the sysop's exit key does, unless the run is ending already.
void sysop_break() {
    if (!aborting()) door_state.exit_reason = exit_sysop;
    door_state.door_abort = 1;
}

// Where door_next_param goes on in door_input_buffer.
PROGRAM_DATA constinit int param_scan_position = 0;

bool bios_key_waiting() {
    dos::Regs regs;
    regs.set_ah(uint8_t(KeyboardFunction::key_waiting));
    dos::int86(keyboard_interrupt, regs);
    return !regs.zero;
}

uint16_t bios_read_key() {
    dos::Regs regs;
    regs.set_ah(uint8_t(KeyboardFunction::read_key));
    dos::int86(keyboard_interrupt, regs);
    return regs.ax;
}

// An extended key that the sysop keys did not take ends a line like Enter.
uint16_t next_editor_key() {
    uint16_t k = door_getkey();
    if (door_state.key_source == key_source_local && door_state.ext_key_local == 1) {
        door_state.key_source = key_source_none;
        k = enter_key;
    }
    return k;
}

void echo_typed(uint8_t c) {
    if (door_state.echo_mask != 0) {
        door_putc(door_state.echo_mask);
    } else {
        const char text[2] = {char(c), 0};
        door_puts(text);
    }
}

void upper_case(char* text) {
    for (char* p = text; *p != 0; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    }
}

bool is_separator(char c) { return c == ' ' || c == ';'; }

bool is_erase_key(uint8_t c) { return c == backspace_key || c == delete_key; }

// Of the caller's bytes below 20h only Enter and Backspace are keys at a
// one-key prompt; the rest (LF, Tab, the controls) stand for nothing there.
bool caller_control_without_meaning(uint16_t k) {
    return door_state.key_source == key_source_caller && k < first_printable && k != enter_key &&
           k != backspace_key;
}

}  // namespace

uint16_t door_getkey() {
    door_check_time();
    if (door_state.status_refresh != 0) status_line_refresh();
    door_state.key_source = key_source_none;
    uint16_t k = door_poll_local_key();
    if (k != 0) {
        door_state.key_source = key_source_local;
        return k;
    }
    k = door_poll_remote_key();
    // The chat polls the caller itself and shows every byte.
    if (k != 0 && door_state.key_source == key_source_caller && caller_sequence_byte(uint8_t(k)))
        return 0;
    return k;
}

uint16_t door_getkey_local() {
    uint16_t k = door_poll_local_key();
    if (k != 0) door_state.key_source = key_source_local;
    return k;
}

uint16_t door_poll_local_key() {
    door_state.ext_key_local = 0;
    if (!bios_key_waiting()) return 0;
    uint16_t key = bios_read_key();
    uint8_t character = uint8_t(key);
    // Read here, a Ctrl-C never reaches DOS, which would end the run with it.
    if (character == ctrl_c_character) {
        sysop_break();
        inactivity_reset();
        return 0;
    }
    if (character != 0) {
        inactivity_reset();
        return character;
    }
    uint16_t extended = uint16_t(key & scan_code_bits);
    door_state.ext_key_local = 1;
    if (sysop_key(extended) != 0) {
        door_state.ext_key_local = 0;
        inactivity_reset();
        return 0;
    }
    inactivity_reset();
    return extended;
}

uint16_t door_poll_remote_key() {
    if (serial_byte_waiting() == 0) return 0;
    door_state.key_source = key_source_caller;
    uint8_t b = uint8_t(serial_get_byte());
    if (door_state.remote_nul_seen == 1) {
        if (b == skipped_scan_code) return 0;
        door_state.remote_nul_seen = 0;
        return enter_key;
    }
    if (b == 0) {
        door_state.remote_nul_seen = 1;
        return 0;
    }
    return b;
}

uint16_t door_wait_key() {
    for (;;) {
        uint16_t k = door_getkey();
        if (aborting()) return 1;
        if (k != 0 && !caller_control_without_meaning(k)) return k;
    }
}

void door_edit_line(char* buffer, int16_t max) {
    door_state.param_scan_started = 0;
    for (int i = 0; i <= max; ++i) buffer[i] = 0;
    int16_t n = 0;
    while (!aborting()) {
        uint16_t k = next_editor_key();
        if (k == enter_key) return;
        uint8_t c = uint8_t(k);
        if (c == 0) continue;
        if (is_erase_key(c)) {
            if (n > 0) {
                door_backspace(1);
                buffer[--n] = 0;
            }
            continue;
        }
        if (c < first_printable) continue;
        if (n >= max) {
            door_puts(bell_text);
            continue;
        }
        buffer[n++] = char(c);
        echo_typed(c);
    }
}

void door_input() {
    door_edit_line(door_state.door_input_buffer, input_line_max);
    upper_case(door_state.door_input_buffer);
}

// A line ended by an unused local extended key is discarded and read
// again; an ending run has no further keys to read, so it stops the retry
// with the line discarded.
void door_input_retry() {
    door_input();
    while (door_state.ext_key_local == 1) {
        door_state.door_input_buffer[0] = 0;
        door_state.door_input_buffer[1] = 0;
        if (aborting()) return;
        door_input();
    }
}

void door_prompt(const char* text, const char* hint) {
    uint16_t saved = door_get_color();
    door_set_color(color_yellow);
    door_puts(text);
    door_set_color(color_light_green);
    door_puts(hint);
    door_set_color(int16_t(saved));
}

void door_prompt_input(const char* text, const char* hint) {
    door_prompt(text, hint);
    door_input_retry();
}

// A caller's stop request (caller_stop, raised by the serial receive side)
// stops the listing at its next pager question, and is spent by it.
uint16_t door_more_prompt() {
    const char* const* messages = door_state.door_messages;
    const char* hint = messages[message_more_hint];
    const char* question = messages[message_more_question];
    size_t prompt_length = std::strlen(hint) + std::strlen(question);
    door_prompt_input(question, hint);
    const char* answer = door_state.door_input_buffer;
    door_backspace(int16_t(prompt_length + std::strlen(answer)));
    bool stop_requested = door_state.caller_stop != 0;
    door_state.caller_stop = 0;
    if (answer[0] == 'N' && answer[1] == 'S') return more_nonstop;
    if (door_next_param() == 0) return more_continue;
    if (door_state.door_param_buffer[0] == 'N' || stop_requested) return more_stop;
    return more_continue;
}

uint16_t door_next_param() {
    char* line = door_state.door_input_buffer;
    if (line[0] == 0) return 0;
    int at = door_state.param_scan_started == 0 ? 0 : param_scan_position;
    while (at < input_buffer_size && line[at] != 0 && is_separator(line[at])) ++at;
    int start = at;
    while (at < input_buffer_size && line[at] != 0 && !is_separator(line[at])) ++at;
    int length = at - start;
    if (length == 0) {
        door_state.param_scan_started = 0;
        door_state.door_param_buffer[0] = 0;
        line[0] = 0;
        return 0;
    }
    std::memcpy(door_state.door_param_buffer, line + start, size_t(length));
    door_state.door_param_buffer[length < input_buffer_size ? length : input_buffer_size - 1] = 0;
    param_scan_position = at;
    if (at < input_buffer_size && line[at] != 0) {
        line[at] = 0;
        param_scan_position = at + 1;
    }
    door_state.param_scan_started = 1;
    line[0] = 1;
    return 1;
}

void door_break_handler(dos::Regs&) { sysop_break(); }

// DOS answers Ctrl-Break only inside its character services, and the door
// may be waiting for a key without calling any; so the key itself ends the
// run at once, and DOS still gets to see it.
void break_key_hook(dos::Regs& regs) {
    sysop_break();
    if (saved_break_key_vector != nullptr) saved_break_key_vector(regs);
}
