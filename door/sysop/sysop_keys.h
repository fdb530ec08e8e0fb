// The sysop's function and Alt keys at the PC's keyboard.
#pragma once

#include <cstdint>

// BIOS key codes of the sysop keys: scan code * 256, character 0.
namespace sysop_keycode {
constexpr uint16_t alt_h = 0x2300;
constexpr uint16_t alt_x = 0x2D00;
constexpr uint16_t alt_n = 0x3100;
constexpr uint16_t f3 = 0x3D00;
constexpr uint16_t f4 = 0x3E00;
constexpr uint16_t f5 = 0x3F00;
constexpr uint16_t f7 = 0x4100;
constexpr uint16_t f8 = 0x4200;
constexpr uint16_t f9 = 0x4300;
constexpr uint16_t f10 = 0x4400;
}  // namespace sysop_keycode

// Given an extended local key (scan code * 256), carries out the sysop
// function bound to it. Returns 1 if it took the key, 0 if not.
uint16_t sysop_key(uint16_t key);

// Writes " 0" at `offset` of pcboard_record when `flag` is set, otherwise
// "-1", and returns the new flag: the opposite of `flag`.
uint16_t toggle_pcboard_switch(uint16_t flag, uint16_t offset);
