// Keys from both keyboards, the line editor, the prompts and Ctrl-Break.
#pragma once

#include <cstdint>

#include "pc/regs.h"

// Answers of door_more_prompt.
enum MoreAnswer : uint16_t {
    more_nonstop = 0,
    more_continue = 1,
    more_stop = 2,
};

// Entries of door_state.door_messages.
enum DoorMessage : uint16_t {
    message_display_on = 0,
    message_event_warning = 1,
    message_chat_start = 3,
    message_chat_end = 4,
    message_shell_start = 5,
    message_shell_end = 6,
    message_more_hint = 10,
    message_more_question = 11,
};

constexpr int16_t input_line_max = 127;

// One poll of both keyboards, local first; 0 when no key. Never waits.
uint16_t door_getkey();
// The local keyboard alone (no time check, no status refresh, no caller).
uint16_t door_getkey_local();
// Waits for a key; 1 once door_abort is set. The caller's control bytes
// other than Enter and Backspace give no key.
uint16_t door_wait_key();
// Reads a line of up to `max` characters into `buffer` (max + 1 bytes).
// Backspace and DEL erase; control bytes and the caller's key sequences
// are never stored.
void door_edit_line(char* buffer, int16_t max);
// A line into door_input_buffer, upper-cased.
void door_input();
// door_input, read again while a local extended key ended the line.
void door_input_retry();
// The text in yellow, the hint in light green, the colour then put back.
void door_prompt(const char* text, const char* hint);
void door_prompt_input(const char* text, const char* hint);
// The pager question: more_nonstop, more_continue or more_stop.
uint16_t door_more_prompt();
// The next word of door_input_buffer into door_param_buffer; 1 if one was taken.
uint16_t door_next_param();

uint16_t door_poll_local_key();
uint16_t door_poll_remote_key();

// int 23h while the door runs: sets door_abort, with exit_sysop as the
// sysop's exit key gives it unless the run was ending already, and DOS
// carries on. A Ctrl-C that the key poll reads from the PC's keyboard does
// the same.
void door_break_handler(dos::Regs& regs);
// int 1Bh while the door runs: Ctrl-Break ends the run as above, then goes
// on to the handler it replaced.
void break_key_hook(dos::Regs& regs);
