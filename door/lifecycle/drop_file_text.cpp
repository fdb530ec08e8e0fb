// Conversions shared by the drop-file readers.
#include "door/lifecycle/drop_file_text.h"

// Text helpers that stop at the given width or at a NUL, whichever comes first; both copies also
// cut the width to one less than the field size, so the terminator fits.
size_t bounded_length(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n] != 0) ++n;
    return n;
}

void copy_text(char* field, size_t field_size, const char* text, size_t width) {
    // With a size of 0, field_size - 1 would wrap to a huge width and the NUL would land outside
    // the field.
    if (field_size == 0) return;
    if (width > field_size - 1) width = field_size - 1;
    size_t n = bounded_length(text, width);
    for (size_t i = 0; i < n; ++i) field[i] = text[i];
    field[n] = 0;
}

void copy_to_space(char* field, size_t field_size, const uint8_t* bytes, size_t width) {
    if (field_size == 0) return;
    if (width > field_size - 1) width = field_size - 1;
    size_t n = 0;
    // The width is tested first, so a field filled to its last byte is not read past.
    while (n < width && bytes[n] != ' ' && bytes[n] != 0) {
        field[n] = char(bytes[n]);
        ++n;
    }
    field[n] = 0;
}

int16_t read_number(const char* text, size_t width) {
    size_t i = 0;
    while (i < width && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < width && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Unsigned arithmetic: an over-long number wraps as a 16-bit one would.
    uint16_t value = 0;
    while (i < width && text[i] >= '0' && text[i] <= '9') {
        // "70000" wraps to 4464 here.
        value = uint16_t(value * 10u + unsigned(text[i] - '0'));
        ++i;
    }
    // For "-5", 5 becomes 65531, which the cast returns as -5.
    if (negative) value = uint16_t(0u - value);
    return int16_t(value);
}
