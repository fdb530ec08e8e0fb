// The PC's own screen: plain text through the video BIOS, ANSI text through DOS.
#pragma once

#include <cstdint>

// Draws one byte at the cursor in current_attr; bytes 0-31 go through the
// BIOS teletype service so that CR, LF, BS and BEL act.
void local_putc(uint8_t c);
// Draws a text; bytes 0-31 and 128-255 through teletype (the latter keep the
// attribute of the cell they land on), others in current_attr.
void local_write(const char* text);
// Hands each byte to DOS character output, where the ANSI driver reads it.
void local_puts_ansi(const char* text);
// 1-based row and column on page 0.
void local_set_cursor(int row, int col);
int local_cursor_row();
int local_cursor_col();
void local_set_attr(uint8_t attribute);
