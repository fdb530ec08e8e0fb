// Formatted output for numbers and table rows, written with door_puts.
#pragma once

constexpr int door_printf_buffer_size = 84;

// Formats as printf does into an 84-byte buffer and writes it with door_puts.
// A longer result is cut to 83 characters.
void door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
