// The 8259A programmable interrupt controller of the PC (master only, IRQ 0-7).
#pragma once

#include <bit>
#include <cstdint>

namespace pc {

namespace pic_port {
constexpr uint16_t command = 0x20;
constexpr uint16_t data = 0x21;
}  // namespace pic_port

namespace pic_command {
constexpr uint8_t init_bit = 0x10;     // ICW1
constexpr uint8_t icw4_needed = 0x01;  // ICW1 bit 0
constexpr uint8_t single_mode = 0x02;  // ICW1 bit 1: no ICW3
constexpr uint8_t ocw3_bit = 0x08;     // OCW3 when set, OCW2 when clear
constexpr uint8_t read_irr = 0x0A;     // OCW3
constexpr uint8_t read_isr = 0x0B;     // OCW3
constexpr uint8_t eoi_mask = 0xE0;     // OCW2 bits 5-7
constexpr uint8_t non_specific_eoi = 0x20;
constexpr uint8_t specific_eoi = 0x60;  // low bits name the level
}  // namespace pic_command

class Pic {
  public:
    // The mask a PC BIOS leaves: timer, keyboard, cascade and floppy enabled.
    static constexpr uint8_t boot_mask = 0xB8;
    static constexpr uint8_t boot_vector_base = 0x08;

    // An IRQ input rose: the request is latched until acknowledged.
    void raise(int irq) { set_requests(uint8_t(irr_ | (1u << irq))); }
    void raise_lines(uint8_t irq_bits) { set_requests(uint8_t(irr_ | irq_bits)); }
    // Whether any unmasked request is latched (one may still wait for a
    // level in service): the cheap test before pending(), made at every
    // change of the interrupt flag.
    bool has_requests() const { return unmasked_ != 0; }

    // The highest-priority request that is unmasked and above every level in
    // service, or -1. Asked for every interrupt delivered, so inline.
    int pending() const {
        if (!unmasked_) return -1;
        int request = highest_priority_bit(unmasked_);
        return request < highest_priority_bit(isr_) ? request : -1;
    }
    // INTA: moves the pending request into service; returns its vector.
    uint8_t acknowledge(int irq) {
        uint8_t bit = uint8_t(1u << irq);
        set_requests(uint8_t(irr_ & ~bit));
        isr_ = uint8_t(isr_ | bit);
        return uint8_t(vector_base_ + irq);
    }
    uint8_t vector_base() const { return vector_base_; }

    uint8_t read(uint16_t port) const;
    void write(uint16_t port, uint8_t value);

    uint8_t irr() const { return irr_; }
    uint8_t isr() const { return isr_; }
    uint8_t imr() const { return imr_; }

  private:
    // The lowest set bit (IRQ0 is the highest priority), 8 when none is.
    static int highest_priority_bit(uint8_t bits) {
        return std::countr_zero(unsigned(bits) | 0x100u);
    }
    void end_of_interrupt(uint8_t command);
    void set_requests(uint8_t irr) {
        irr_ = irr;
        unmasked_ = uint8_t(irr_ & ~imr_);
    }
    void set_mask(uint8_t imr) {
        imr_ = imr;
        unmasked_ = uint8_t(irr_ & ~imr_);
    }

    uint8_t irr_ = 0;
    uint8_t isr_ = 0;
    uint8_t imr_ = boot_mask;
    uint8_t unmasked_ = 0;  // irr_ & ~imr_, kept as either changes
    uint8_t vector_base_ = boot_vector_base;
    bool read_isr_selected_ = false;
    int init_words_left_ = 0;  // ICW2..ICW4 still expected on the data port
    bool expect_icw4_ = false;
    bool icw2_seen_ = false;
};

}  // namespace pc
