// Conversions shared by the drop-file readers: texts cut to a width, decimal numbers, words.
#pragma once

#include <cstddef>
#include <cstdint>

// The first `width` characters of `text` (fewer at its NUL) into `field` of
// `field_size` bytes, NUL-terminated.
void copy_text(char* field, size_t field_size, const char* text, size_t width);

// The bytes of a fixed-width field up to its first space (or NUL) into
// `field`, NUL-terminated.
void copy_to_space(char* field, size_t field_size, const uint8_t* bytes, size_t width);

// The first `width` characters of `text` as a decimal number: leading blanks
// and a sign allowed, stopping at the first non-digit; no digits give 0.
int16_t read_number(const char* text, size_t width);

// Length of `text` up to `max`.
size_t bounded_length(const char* text, size_t max);
