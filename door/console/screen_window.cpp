// The scrolling window above the status line, and the int 10h / 21h hooks that keep it.
#include "door/console/screen_window.h"

#include "door/bios_video.h"
#include "door/console/door_input.h"
#include "door/console/local_screen.h"
#include "door/door_state.h"
#include "pc/dos.h"

PROGRAM_DATA constinit ScreenWindow screen_window{};
PROGRAM_DATA constinit dos::Isr saved_video_vector = nullptr;
PROGRAM_DATA constinit dos::Isr saved_dos_vector = nullptr;
PROGRAM_DATA constinit dos::Isr saved_break_vector = nullptr;
PROGRAM_DATA constinit dos::Isr saved_break_key_vector = nullptr;

namespace {

constexpr uint8_t break_interrupt = 0x23;      // DOS's Ctrl-Break exit
constexpr uint8_t break_key_interrupt = 0x1B;  // the keyboard BIOS's Ctrl-Break
constexpr uint8_t line_feed = 0x0A;
constexpr int window_fit_row = 23;  // 1-based: the last row above the status line

void hand_on(dos::Isr previous, dos::Regs& regs) {
    if (previous != nullptr) previous(regs);
}

void scroll_window_one_line() {
    bios_scroll_up(1,
                   blank_attribute,
                   screen_window.top_row,
                   screen_window.left_column,
                   screen_window.bottom_row,
                   screen_window.right_column);
}

bool cursor_on_or_below_window_bottom() {
    return bios_read_cursor().row >= screen_window.bottom_row;
}

// An LF on the window's bottom row scrolls the window and goes no further.
void scroll_for_line_feed(dos::Regs& regs) {
    scroll_window_one_line();
    regs.carry = false;
}

void confine_cursor_request(dos::Regs& regs) {
    uint8_t row = regs.dh();
    if (row <= screen_window.bottom_row) return;
    if (row != screen_window.last_low_row) {
        screen_window.last_low_row = row;
        scroll_window_one_line();
    }
    regs.set_dh(screen_window.bottom_row);
}

void write_to_console(dos::Regs& regs) {
    const uint8_t* bytes = static_cast<const uint8_t*>(regs.ptr);
    uint16_t count = bytes != nullptr ? regs.cx : 0;
    for (uint16_t i = 0; i < count; ++i) dos_char_output(bytes[i]);
    regs.ax = count;
    regs.carry = false;
}

void set_window_bottom(uint8_t row) {
    dos::InterruptGuard guard;
    screen_window.bottom_row = row;
}

}  // namespace

void console_hooks_install() {
    saved_video_vector = dos::getvect(video_interrupt);
    dos::setvect(video_interrupt, video_hook);
    saved_dos_vector = dos::getvect(dos_interrupt);
    dos::setvect(dos_interrupt, dos_output_hook);
    saved_break_vector = dos::getvect(break_interrupt);
    dos::setvect(break_interrupt, door_break_handler);
    saved_break_key_vector = dos::getvect(break_key_interrupt);
    dos::setvect(break_key_interrupt, break_key_hook);
}

void console_hooks_remove() {
    dos::setvect(break_key_interrupt, saved_break_key_vector);
    dos::setvect(break_interrupt, saved_break_vector);
    dos::setvect(dos_interrupt, saved_dos_vector);
    dos::setvect(video_interrupt, saved_video_vector);
}

void local_window_full() {
    set_window_bottom(bottom_screen_row);
    local_set_cursor(window_fit_row, 1);
}

void local_window_fit() {
    int row = local_cursor_row();
    if (row == 24 || row == 25) local_set_cursor(window_fit_row, local_cursor_col());
    set_window_bottom(uint8_t(local_cursor_row() - 1));
}

void local_clear_screen() {
    local_window_full();
    local_set_cursor(1, 1);
    bios_scroll_up(0, blank_attribute, 0, 0, bottom_screen_row, right_screen_column);
    door_state.status_refresh = 1;
}

void video_hook(dos::Regs& regs) {
    switch (VideoFunction(regs.ah())) {
    case VideoFunction::teletype:
        if (regs.al() == line_feed && cursor_on_or_below_window_bottom()) {
            scroll_for_line_feed(regs);
            return;
        }
        break;
    case VideoFunction::scroll_up:
        if (regs.dh() >= screen_window.bottom_row) regs.set_dh(screen_window.bottom_row);
        break;
    case VideoFunction::write_char_attr: door_state.current_attr = regs.bl(); break;
    case VideoFunction::set_cursor: confine_cursor_request(regs); break;
    default: break;
    }
    hand_on(saved_video_vector, regs);
}

void dos_output_hook(dos::Regs& regs) {
    switch (DosFunction(regs.ah())) {
    case DosFunction::char_output:
        if (regs.dl() == line_feed && cursor_on_or_below_window_bottom()) {
            scroll_for_line_feed(regs);
            return;
        }
        break;
    case DosFunction::write_handle:
        if (regs.bx == uint16_t(dos::stdout_handle) || regs.bx == uint16_t(dos::stderr_handle)) {
            write_to_console(regs);
            return;
        }
        break;
    default: break;
    }
    hand_on(saved_dos_vector, regs);
}
