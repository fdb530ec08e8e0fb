// Code page 437, the PC's character set, as Unicode and UTF-8 for a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The glyph that a PC's text screen shows for `byte`: the control codes are
// the smileys, card suits and arrows of the character ROM; 00h is a blank.
char32_t cp437_to_unicode(uint8_t byte);

// The letter of the VT100 line-drawing set (curses' ACS characters) that
// comes nearest to a box-drawing, shade or block character of code page
// 437: 'q' for both the single and the double horizontal line, 'l' for
// every upper left corner, 'a' for the shades, '0' for the full block; 0
// for any other byte.
char cp437_line_drawing(uint8_t byte);

// The byte that shows `code_point`, for a key typed as a Unicode character.
// Control characters and ASCII map to themselves.
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// Appends `code_point` to `out` in UTF-8.
void append_utf8(char32_t code_point, std::string& out);

// The UTF-8 form of the glyph that a PC shows for `byte`, as
// append_utf8(cp437_to_unicode(byte), ...) makes it, from a table made once.
// Every glyph lies in the Basic Multilingual Plane: three bytes at most; the
// fourth is 0, so that the form can be copied whole.
struct Utf8Form {
    uint8_t size = 0;
    char bytes[4] = {};
};
const Utf8Form& cp437_as_utf8(uint8_t byte);

// UTF-8 read a byte at a time.
class Utf8Decoder {
  public:
    // The character that `byte` completes; nullopt while one is under way,
    // and for bytes that make no character (a stray continuation byte, a
    // sequence cut short, an overlong or out-of-range form), which are dropped.
    std::optional<char32_t> take(uint8_t byte);

  private:
    char32_t partial_ = 0;
    char32_t least_ = 0;  // the smallest code point of the sequence's length
    int missing_ = 0;     // continuation bytes still to come
};

}  // namespace host
