// Formatted output for numbers and table rows, written with door_puts.
#include "app/door_printf.h"

#include <cstdarg>
#include <cstdio>

#include "door/console/door_output.h"
#include "pc/dos.h"

namespace {
PROGRAM_DATA constinit char door_printf_buffer[door_printf_buffer_size] = {};
}

void door_printf(const char* format, ...) {
    va_list values;
    va_start(values, format);
    std::vsnprintf(door_printf_buffer, sizeof door_printf_buffer, format, values);
    va_end(values);
    door_puts(door_printf_buffer);
}
