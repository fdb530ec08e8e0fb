// Control bytes in texts that reach the screens from outside the line editor, shown as a placeholder.
#pragma once

#include <cstdint>

// What a control byte of such a text shows as.
constexpr char control_placeholder = '?';

// ESC and the other bytes below 20h, and DEL: bytes that a terminal acts on
// instead of showing.
bool is_control_byte(uint8_t c);

// Replaces every control byte of the NUL-terminated `text` (at most `width`
// bytes are looked at) with the placeholder.
void replace_control_bytes(char* text, int width);
