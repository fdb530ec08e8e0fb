// Keys of the sysop's terminal as the PC keyboard BIOS reports them.
#include "host/bios_keys.h"

#include <curses.h>

#include "host/cp437.h"

namespace host {

namespace {

// Scan codes of the US keyboard's keys for the ASCII characters 20h-7Eh.
constexpr uint8_t ascii_scan_codes[0x5F] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

uint16_t code(uint8_t scan, uint8_t character) { return uint16_t(scan << 8 | character); }

constexpr char32_t del = 0x7F;
constexpr char32_t esc = 0x1B;

}  // namespace

std::optional<uint16_t> bios_code_for_character(char32_t character) {
    switch (character) {
    case '\b':
    case del: return bios_key::backspace;
    case '\r':
    case '\n': return bios_key::enter;
    case '\t': return bios_key::tab;
    case esc: return bios_key::escape;
    case 0x00: return code(0x03, 0);     // Ctrl-@
    case 0x1C: return code(0x2B, 0x1C);  // Ctrl-\ (backslash)
    case 0x1D: return code(0x1B, 0x1D);  // Ctrl-]
    case 0x1E: return code(0x07, 0x1E);  // Ctrl-^
    case 0x1F: return code(0x0C, 0x1F);  // Ctrl-_
    }
    if (character < 0x20)
        return code(ascii_scan_codes['A' - 0x20 + character - 1], uint8_t(character));
    if (character < del) return code(ascii_scan_codes[character - 0x20], uint8_t(character));
    if (auto byte = unicode_to_cp437(character)) return code(0, *byte);
    return std::nullopt;
}

std::optional<uint16_t> bios_code_for_alt(char32_t character) {
    if (character >= '1' && character <= '9') return code(uint8_t(0x78 + character - '1'), 0);
    switch (character) {
    case '0': return code(0x81, 0);
    case '-': return code(0x82, 0);
    case '=': return code(0x83, 0);
    }
    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z'))
        return code(ascii_scan_codes[character - 0x20], 0);
    return std::nullopt;
}

std::optional<uint16_t> bios_code_for_curses_key(int key) {
    // F1-F10, then with Shift, Ctrl and Alt as terminfo numbers them (F13 is
    // Shift-F1, F25 Ctrl-F1, F49 Alt-F1).
    struct FunctionKeys {
        int first_curses;
        uint8_t first_scan;
        uint8_t f11_scan;
    };
    constexpr FunctionKeys groups[] = {
        {1, 0x3B, 0x85},   // plain
        {13, 0x54, 0x87},  // Shift
        {25, 0x5E, 0x89},  // Ctrl
        {49, 0x68, 0x8B},  // Alt
    };
    for (const FunctionKeys& group : groups) {
        int n = key - KEY_F(group.first_curses);
        if (n >= 0 && n < 10) return code(uint8_t(group.first_scan + n), 0);
        if (n == 10 || n == 11) return code(uint8_t(group.f11_scan + n - 10), 0);
    }
    switch (key) {
    case KEY_UP: return bios_key::up;
    case KEY_DOWN: return bios_key::down;
    case KEY_LEFT: return bios_key::left;
    case KEY_RIGHT: return bios_key::right;
    case KEY_HOME: return bios_key::home;
    case KEY_END: return bios_key::end;
    case KEY_PPAGE: return bios_key::page_up;
    case KEY_NPAGE: return bios_key::page_down;
    case KEY_IC: return bios_key::insert;
    case KEY_DC: return bios_key::del;
    case KEY_BACKSPACE: return bios_key::backspace;
    case KEY_ENTER: return bios_key::enter;
    case KEY_BTAB: return bios_key::shift_tab;
    }
    return std::nullopt;
}

void KeyTranslator::take(bool is_curses_key, uint32_t value, std::vector<uint16_t>& codes) {
    if (escape_held_) {
        escape_held_ = false;
        if (!is_curses_key) {
            if (auto alt = bios_code_for_alt(value)) {
                codes.push_back(*alt);
                return;
            }
        }
        codes.push_back(bios_key::escape);
    }
    if (!is_curses_key && value == esc) {
        escape_held_ = true;
        return;
    }
    auto translated =
        is_curses_key ? bios_code_for_curses_key(int(value)) : bios_code_for_character(value);
    if (translated) codes.push_back(*translated);
}

void KeyTranslator::idle(std::vector<uint16_t>& codes) {
    if (escape_held_) codes.push_back(bios_key::escape);
    escape_held_ = false;
}

}  // namespace host
