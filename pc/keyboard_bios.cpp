// The keyboard BIOS: reading and checking keys, and Ctrl-Break through int 1Bh.
#include "pc/keyboard_bios.h"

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

// Functions 00h and 01h report the grey keys as their plain twins.
uint16_t as_standard_key(uint16_t code) {
    if ((code & 0xFF) == extended_prefix && (code >> 8) != 0) return uint16_t(code & 0xFF00);
    return code;
}

}  // namespace

void keyboard_bios_isr(dos::Regs& regs) {
    Machine::Impl& m = Machine::current().impl();
    KeyboardBios& keyboard = m.keyboard;
    auto function = KeyboardFunction(regs.ah());
    bool extended = function == KeyboardFunction::read_extended ||
                    function == KeyboardFunction::check_extended;
    // The BIOS serves with interrupts on, and waits with them on.
    m.set_interrupt_flag(true);
    switch (function) {
    case KeyboardFunction::read:
    case KeyboardFunction::read_extended:
        while (keyboard.empty()) m.wait_for_event();
        regs.ax = keyboard.pop();
        if (!extended) regs.ax = as_standard_key(regs.ax);
        m.note_activity();
        break;
    case KeyboardFunction::check:
    case KeyboardFunction::check_extended:
        if (keyboard.empty()) m.empty_key_check();
        regs.zero = keyboard.empty();
        if (!keyboard.empty()) {
            regs.ax = keyboard.peek();
            if (!extended) regs.ax = as_standard_key(regs.ax);
        }
        break;
    case KeyboardFunction::shift_flags:
    case KeyboardFunction::shift_flags_extended:
        regs.set_al(0);
        break;
    }
}

void keyboard_irq_isr(dos::Regs&) {
    Machine::Impl& m = Machine::current().impl();
    if (m.keyboard.break_pressed) {
        m.keyboard.break_pressed = false;
        // As the BIOS does: empty the buffer, store 0000h and call int 1Bh.
        m.keyboard.clear();
        m.keyboard.push(key_ctrl_break);
        dos::Regs r;
        m.int86(vector_number::ctrl_break, r);
    }
    dos::outportb(pic_port::command, pic_command::non_specific_eoi);
}

}  // namespace pc
