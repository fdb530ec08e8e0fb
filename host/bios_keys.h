// Keys of the sysop's terminal as the PC keyboard BIOS reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace host {

// BIOS key codes: scan code * 256 + character.
namespace bios_key {
constexpr uint16_t escape = 0x011B;
constexpr uint16_t backspace = 0x0E08;
constexpr uint16_t tab = 0x0F09;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t ctrl_c = 0x2E03;
constexpr uint16_t f1 = 0x3B00;  // F1-F10 follow in order
constexpr uint16_t f11 = 0x8500;
constexpr uint16_t f12 = 0x8600;
constexpr uint16_t home = 0x4700;
constexpr uint16_t up = 0x4800;
constexpr uint16_t page_up = 0x4900;
constexpr uint16_t left = 0x4B00;
constexpr uint16_t right = 0x4D00;
constexpr uint16_t end = 0x4F00;
constexpr uint16_t down = 0x5000;
constexpr uint16_t page_down = 0x5100;
constexpr uint16_t insert = 0x5200;
constexpr uint16_t del = 0x5300;
constexpr uint16_t shift_tab = 0x0F00;
}  // namespace bios_key

// A character as typed on a US keyboard, control characters included.
// Backspace arrives as 08h whether the terminal sent BS or DEL, and Enter as
// CR whether it sent CR or LF. Other Unicode characters give their code
// page 437 byte with scan code 0.
std::optional<uint16_t> bios_code_for_character(char32_t character);

// The same key with Alt held: letters, digits, - and = as on a PC.
std::optional<uint16_t> bios_code_for_alt(char32_t character);

// An ncurses key code (KEY_F(1), KEY_UP, ...).
std::optional<uint16_t> bios_code_for_curses_key(int key);

// Turns what the terminal sends into BIOS codes. A terminal sends Alt-x as
// Esc followed by x, so an Esc is held until the next key shows whether it
// was the Esc key.
class KeyTranslator {
  public:
    // One key as get_wch returned it: an ncurses key code when
    // `is_curses_key`, else a character.
    void take(bool is_curses_key, uint32_t value, std::vector<uint16_t>& codes);
    // Nothing more is waiting: a held Esc was the Esc key.
    void idle(std::vector<uint16_t>& codes);

  private:
    bool escape_held_ = false;
};

}  // namespace host
