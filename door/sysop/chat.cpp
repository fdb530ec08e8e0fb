// Chat between the sysop at the PC and the caller, on both screens.
#include "door/sysop/chat.h"

#include <cstdint>

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"

namespace {

constexpr uint8_t carriage_return = 13;
constexpr uint8_t line_feed = 10;
constexpr uint8_t escape = 27;

// Shows a typed byte on both screens, a CR as CR LF.
void show_typed(uint8_t c) {
    door_putc(c);
    if (c == carriage_return) door_putc(line_feed);
}

}  // namespace

void sysop_chat() {
    door_cls();
    door_puts(door_state.door_messages[message_chat_start]);
    door_newline();

    while (!aborting()) {
        const uint16_t from_caller = door_poll_remote_key();
        if (from_caller != 0) show_typed(uint8_t(from_caller));

        const uint8_t from_sysop = uint8_t(door_getkey_local());
        if (from_sysop == 0) continue;
        if (from_sysop == escape) break;
        show_typed(from_sysop);
    }

    door_cls();
    door_puts(door_state.door_messages[message_chat_end]);
}
