// The keyboard BIOS: reading and checking keys, and Ctrl-Break through int 1Bh.
#include "pc/keyboard_bios.h"

#include <optional>

#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {

bool KeyboardBios::push(uint16_t code) {
    if (keys_.size() >= capacity) return false;
    keys_.push_back(code);
    return true;
}

uint16_t KeyboardBios::pop() {
    uint16_t code = keys_.front();
    keys_.pop_front();
    return code;
}

namespace {

constexpr uint8_t last_standard_scan_code = 0x84;  // Ctrl-PgUp, the 84-key keyboard's last
constexpr uint8_t keypad_prefix_scan = 0xE0;       // AH of keypad Enter and keypad /
constexpr uint8_t keypad_enter_twin = 0x1C;
constexpr uint8_t keypad_slash_twin = 0x35;

// Functions 00h and 01h serve the 84-key keyboard's codes, as an enhanced
// BIOS does: a grey key comes as its plain twin, and a key that keyboard
// lacks (F11, F12, scan codes above 84h) is taken from the buffer unseen.
std::optional<uint16_t> as_standard_key(uint16_t code) {
    uint8_t scan = uint8_t(code >> 8);
    uint8_t character = uint8_t(code);
    if (scan == keypad_prefix_scan)
        return uint16_t((character == '/' ? keypad_slash_twin : keypad_enter_twin) << 8 |
                        character);
    if (scan > last_standard_scan_code) return std::nullopt;
    if (character == extended_prefix && scan != 0) return uint16_t(code & 0xFF00);
    return code;
}

// Drops the keys at the head of the buffer that functions 00h and 01h do not report.
void drop_extended_only_keys(KeyboardBios& keyboard) {
    while (!keyboard.empty() && !as_standard_key(keyboard.peek())) keyboard.pop();
}

}  // namespace

void keyboard_bios_isr(dos::Regs& regs) {
    Machine::Impl& m = Machine::current_impl();
    KeyboardBios& keyboard = m.keyboard;
    auto function = KeyboardFunction(regs.ah());
    bool extended =
        function == KeyboardFunction::read_extended || function == KeyboardFunction::check_extended;
    // The BIOS serves with interrupts on, and waits with them on.
    m.set_interrupt_flag(true);
    switch (function) {
    case KeyboardFunction::read:
    case KeyboardFunction::read_extended:
        for (;;) {
            if (!extended) drop_extended_only_keys(keyboard);
            if (!keyboard.empty()) break;
            m.wait_for_event();
        }
        regs.ax = keyboard.pop();
        if (!extended) regs.ax = *as_standard_key(regs.ax);
        m.note_activity();
        break;
    case KeyboardFunction::check:
    case KeyboardFunction::check_extended:
        if (!extended) drop_extended_only_keys(keyboard);
        if (keyboard.empty()) m.empty_key_check();
        if (!extended) drop_extended_only_keys(keyboard);
        regs.zero = keyboard.empty();
        if (!keyboard.empty()) {
            regs.ax = keyboard.peek();
            if (!extended) regs.ax = *as_standard_key(regs.ax);
        }
        break;
    case KeyboardFunction::shift_flags:
    case KeyboardFunction::shift_flags_extended: regs.set_al(0); break;
    }
}

void keyboard_irq_isr(dos::Regs&) {
    Machine::Impl& m = Machine::current_impl();
    if (m.keyboard.break_pressed) {
        m.keyboard.break_pressed = false;
        // As the BIOS does: empty the buffer, store 0000h and call int 1Bh.
        m.keyboard.clear();
        m.keyboard.push(key_ctrl_break);
        dos::Regs r;
        dos::int86(vector_number::ctrl_break, r);
    }
    dos::outportb(pic_port::command, pic_command::non_specific_eoi);
}

}  // namespace pc
