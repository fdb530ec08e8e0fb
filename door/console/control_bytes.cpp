// Control bytes in texts that reach the screens from outside the line editor, shown as a placeholder.
#include "door/console/control_bytes.h"

namespace {
constexpr uint8_t first_printable = 0x20;
constexpr uint8_t delete_byte = 0x7F;
}  // namespace

bool is_control_byte(uint8_t c) { return c < first_printable || c == delete_byte; }

void replace_control_bytes(char* text, int width) {
    for (int i = 0; i < width && text[i] != 0; ++i)
        if (is_control_byte(uint8_t(text[i]))) text[i] = control_placeholder;
}
