// The sysop's DOS shell: the command interpreter runs while the caller waits.
#include "door/sysop/dos_shell.h"

#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/console/local_screen.h"
#include "door/console/screen_window.h"
#include "door/door_state.h"
#include "door/serial/serial.h"
#include "door/sysop/status_line.h"

namespace {

void run_and_wait(const char* program) {
    // An unset or empty COMSPEC runs nothing; control goes back to sysop_shell, which still
    // restores the screen and the serial side.
    if (program == nullptr || program[0] == 0) return;
    uint16_t error = 0;
    dos::exec(program, "", error);
}

}  // namespace

void sysop_shell() {
    door_newline();
    // Sent before shell_prepare suspends the serial side; the end message likewise waits until
    // shell_restore has resumed it.
    door_puts(door_state.door_messages[message_shell_start]);
    const ShellPrepared prepared = shell_prepare();
    run_and_wait(prepared.comspec);
    shell_restore(prepared.saved_color);
    door_puts(door_state.door_messages[message_shell_end]);
    door_newline();
}

ShellPrepared shell_prepare() {
    door_newline();
    serial_suspend();
    local_window_full();
    const uint16_t color = door_get_color();
    return {dos::getenv("COMSPEC"), color};
}

void shell_restore(uint16_t saved_color) {
    local_set_attr(uint8_t(saved_color));
    serial_resume();
    // The rows are blanked with status_page kept, then status_line_refresh selects the caller
    // page, whichever page was up before.
    status_clear();
    status_line_refresh();
    door_newline();
}
