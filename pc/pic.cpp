// The 8259A: fixed priority (IRQ0 highest), non-specific and specific EOI.
#include "pc/pic.h"

namespace pc {

uint8_t Pic::read(uint16_t port) const {
    if (port == pic_port::data) return imr_;
    return read_isr_selected_ ? isr_ : irr_;
}

void Pic::write(uint16_t port, uint8_t value) {
    using namespace pic_command;
    if (port == pic_port::command) {
        if (value & init_bit) {
            // ICW1 starts initialisation: requests, service and mask are cleared.
            isr_ = 0;
            set_mask(0);
            set_requests(0);
            read_isr_selected_ = false;
            expect_icw4_ = value & icw4_needed;
            icw2_seen_ = false;
            init_words_left_ = 1 + ((value & single_mode) ? 0 : 1) + (expect_icw4_ ? 1 : 0);
            return;
        }
        if (value & ocw3_bit) {
            if (value == read_irr) read_isr_selected_ = false;
            if (value == read_isr) read_isr_selected_ = true;
            return;
        }
        end_of_interrupt(value);
        return;
    }
    if (init_words_left_ > 0) {
        // ICW2 carries the vector base; ICW3 and ICW4 have no effect on a lone master.
        if (!icw2_seen_) vector_base_ = uint8_t(value & 0xF8);
        icw2_seen_ = true;
        if (--init_words_left_ == 0) icw2_seen_ = false;
        return;
    }
    set_mask(value);  // OCW1
}

void Pic::end_of_interrupt(uint8_t command) {
    using namespace pic_command;
    if ((command & eoi_mask) == non_specific_eoi) {
        int level = highest_priority_bit(isr_);
        if (level < 8) isr_ = uint8_t(isr_ & ~(1u << level));
    } else if ((command & eoi_mask) == specific_eoi) {
        isr_ = uint8_t(isr_ & ~(1u << (command & 0x07)));
    }
}

}  // namespace pc
