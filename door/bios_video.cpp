// Register-level calls of the video BIOS and of DOS character output.
#include "door/bios_video.h"

#include "pc/dos.h"

namespace {

dos::Regs video_request(VideoFunction function) {
    dos::Regs regs;
    regs.set_ah(uint8_t(function));
    regs.set_bh(display_page);
    return regs;
}

}  // namespace

void bios_teletype(uint8_t c) {
    dos::Regs regs = video_request(VideoFunction::teletype);
    regs.set_al(c);
    dos::int86(video_interrupt, regs);
}

void bios_write_char(uint8_t c, uint8_t attribute) {
    dos::Regs regs = video_request(VideoFunction::write_char_attr);
    regs.set_al(c);
    regs.set_bl(attribute);
    regs.cx = 1;
    dos::int86(video_interrupt, regs);
}

uint8_t bios_read_char() {
    dos::Regs regs = video_request(VideoFunction::read_char_attr);
    dos::int86(video_interrupt, regs);
    return regs.al();
}

void bios_set_cursor(uint8_t row, uint8_t column) {
    dos::Regs regs = video_request(VideoFunction::set_cursor);
    regs.set_dh(row);
    regs.set_dl(column);
    dos::int86(video_interrupt, regs);
}

CursorPosition bios_read_cursor() {
    dos::Regs regs = video_request(VideoFunction::read_cursor);
    dos::int86(video_interrupt, regs);
    return {regs.dh(), regs.dl()};
}

void bios_scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                    uint8_t right) {
    dos::Regs regs;
    regs.set_ah(uint8_t(VideoFunction::scroll_up));
    regs.set_al(lines);
    regs.set_bh(attribute);
    regs.set_ch(top);
    regs.set_cl(left);
    regs.set_dh(bottom);
    regs.set_dl(right);
    dos::int86(video_interrupt, regs);
}

void dos_char_output(uint8_t c) {
    dos::Regs regs;
    regs.set_ah(uint8_t(DosFunction::char_output));
    regs.set_dl(c);
    dos::int86(dos_interrupt, regs);
}
