// The keyboard BIOS (int 16h): the type-ahead buffer of scan code * 256 + character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/regs.h"

namespace pc {

enum class KeyboardFunction : uint8_t {
    read = 0x00,
    check = 0x01,
    shift_flags = 0x02,
    read_extended = 0x10,
    check_extended = 0x11,
    shift_flags_extended = 0x12,
};

constexpr uint16_t key_ctrl_c = 0x2E03;
constexpr uint16_t key_ctrl_break = 0x0000;  // what the BIOS stores for Ctrl-Break
constexpr uint8_t extended_prefix = 0xE0;    // character of the grey keys on 10h/11h

class KeyboardBios {
  public:
    // Larger than the BIOS's 15 keys, so a script typing ahead loses nothing.
    static constexpr size_t capacity = 256;

    bool push(uint16_t code);
    bool empty() const { return keys_.empty(); }
    uint16_t peek() const { return keys_.front(); }
    uint16_t pop();
    void clear() { keys_.clear(); }

    // Ctrl-Break was pressed and the keyboard interrupt has not yet seen it.
    bool break_pressed = false;

  private:
    std::deque<uint16_t> keys_;
};

// The BIOS's int 16h entry and its keyboard interrupt (int 09h, IRQ1).
void keyboard_bios_isr(dos::Regs& regs);
void keyboard_irq_isr(dos::Regs& regs);

}  // namespace pc
