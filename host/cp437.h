// Code page 437, the PC's character set, as Unicode for a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The glyph that a PC's text screen shows for `byte`: the control codes are
// the smileys, card suits and arrows of the character ROM; 00h is a blank.
char32_t cp437_to_unicode(uint8_t byte);

// The byte that shows `code_point`, for a key typed as a Unicode character.
// Control characters and ASCII map to themselves.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// `code_point` (at most U+FFFF, as every glyph above is) in UTF-8 after `out`.
void append_utf8(char32_t code_point, std::string& out);

}  // namespace host
