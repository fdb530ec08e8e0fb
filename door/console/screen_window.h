// The scrolling window above the status line, and the int 10h / 21h hooks that keep it.
#pragma once

#include <cstdint>

#include "pc/regs.h"

// 0-based, as the BIOS counts.
struct ScreenWindow {
    uint8_t top_row = 0;
    uint8_t left_column = 0;
    uint8_t bottom_row = 22;
    uint8_t right_column = 79;
    uint8_t last_low_row = 0;  // last row below the window a cursor request went to
};

extern ScreenWindow screen_window;

// The handlers that the hooks replaced, and to which they hand requests on.
extern dos::Isr saved_video_vector;
extern dos::Isr saved_dos_vector;
extern dos::Isr saved_break_vector;
extern dos::Isr saved_break_key_vector;

// Installs video_hook (10h), dos_output_hook (21h), door_break_handler (23h)
// and break_key_hook (1Bh) in that order, keeping each previous vector;
// serial_open calls it after hooking the clock tick. console_hooks_remove
// puts all four back.
void console_hooks_install();
void console_hooks_remove();

// The window over the whole screen; cursor to row 23, column 1.
void local_window_full();
// The window's bottom row becomes the cursor's row (row 23 at most).
void local_window_fit();
// Clears the whole screen, window full, cursor home, status redraw requested.
void local_clear_screen();

void video_hook(dos::Regs& regs);
void dos_output_hook(dos::Regs& regs);
