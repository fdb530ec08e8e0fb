// The video BIOS: cursor, scrolling, character writes and teletype on page 0.
#include "pc/video_bios.h"

#include <algorithm>

#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {

VideoBios::VideoBios() { clear(); }

void VideoBios::clear() {
    for (auto& row : cells_)
        for (auto& c : row) c = Cell{' ', blank_attribute};
    row_ = column_ = 0;
    changed();
}

void VideoBios::set_cursor(int row, int column) {
    row_ = std::clamp(row, 0, screen_rows - 1);
    column_ = std::clamp(column, 0, screen_columns - 1);
    changed();
}

void VideoBios::scroll(int lines, int top, int left, int bottom, int right, uint8_t attribute,
                       bool up) {
    top = std::clamp(top, 0, screen_rows - 1);
    bottom = std::clamp(bottom, 0, screen_rows - 1);
    left = std::clamp(left, 0, screen_columns - 1);
    right = std::clamp(right, 0, screen_columns - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;  // 0 clears the window
    const int width = right - left + 1;
    for (int i = 0; i < height; ++i) {
        int target = up ? top + i : bottom - i;
        int source = up ? target + lines : target - lines;
        bool from_inside = up ? source <= bottom : source >= top;
        Cell* row = &cells_[target][left];
        if (from_inside)
            std::copy_n(&cells_[source][left], width, row);
        else
            std::fill_n(row, width, Cell{' ', attribute});
    }
    changed();
}

void VideoBios::write_cells(uint8_t character, const uint8_t* attribute, unsigned count) {
    if (count == 1) {  // what a program writing text one character at a time asks for
        Cell& c = cells_[row_][column_];
        c.character = character;
        if (attribute) c.attribute = *attribute;
        changed();
        return;
    }
    // The cells follow each other in video memory, so a long count runs on
    // into the next rows; it stops at the end of the page.
    for (int row = row_, column = column_; count > 0 && row < screen_rows; ++row, column = 0) {
        const unsigned n = std::min(count, unsigned(screen_columns - column));
        Cell* cells = &cells_[row][column];
        for (unsigned i = 0; i < n; ++i) {
            cells[i].character = character;
            if (attribute) cells[i].attribute = *attribute;
        }
        count -= n;
    }
    changed();
}

// As a PC BIOS's write-TTY does, the line feed moves the cursor and scrolls
// through int 10h itself, so a program's hook on the vector sees both, also
// when a character in column 80 wraps the line.
void VideoBios::line_feed() {
    dos::Regs regs{};
    if (row_ < screen_rows - 1) {
        regs.set_ah(uint8_t(VideoFunction::set_cursor));
        regs.set_dh(uint8_t(row_ + 1));
        regs.set_dl(uint8_t(column_));
        dos::int86(vector_number::video, regs);
        return;
    }
    // The new bottom line takes the attribute of the cell under the cursor.
    regs.set_ah(uint8_t(VideoFunction::scroll_up));
    regs.set_al(1);
    regs.set_bh(cells_[row_][column_].attribute);
    regs.set_dh(uint8_t(screen_rows - 1));
    regs.set_dl(uint8_t(screen_columns - 1));
    dos::int86(vector_number::video, regs);
}

void VideoBios::teletype(uint8_t character) {
    switch (character) {
    case ascii::bel:
        ++bells_;
        changed();
        return;
    case ascii::bs:
        if (column_ > 0) --column_;
        break;
    case ascii::cr: column_ = 0; break;
    case ascii::lf: line_feed(); break;
    default:
        cells_[row_][column_].character = character;
        if (++column_ == screen_columns) {
            column_ = 0;
            line_feed();
        }
    }
    changed();
}

void VideoBios::handle(dos::Regs& regs) {
    switch (VideoFunction(regs.ah())) {
    case VideoFunction::set_mode: clear(); break;
    case VideoFunction::set_cursor_shape: cursor_shape_ = regs.cx; break;
    case VideoFunction::set_cursor:
        if (regs.bh() == 0) set_cursor(regs.dh(), regs.dl());
        break;
    case VideoFunction::read_cursor:
        regs.set_dh(uint8_t(row_));
        regs.set_dl(uint8_t(column_));
        regs.cx = cursor_shape_;
        break;
    case VideoFunction::select_page: break;  // only page 0 is shown
    case VideoFunction::scroll_up:
    case VideoFunction::scroll_down:
        scroll(regs.al(),
               regs.ch(),
               regs.cl(),
               regs.dh(),
               regs.dl(),
               regs.bh(),
               regs.ah() == uint8_t(VideoFunction::scroll_up));
        break;
    case VideoFunction::read_char_attr:
        regs.set_al(cells_[row_][column_].character);
        regs.set_ah(cells_[row_][column_].attribute);
        break;
    case VideoFunction::write_char_attr: {
        uint8_t attribute = regs.bl();
        write_cells(regs.al(), &attribute, regs.cx);
        break;
    }
    case VideoFunction::write_char: write_cells(regs.al(), nullptr, regs.cx); break;
    case VideoFunction::teletype: teletype(regs.al()); break;
    case VideoFunction::get_mode:
        regs.set_al(text_mode_80x25_colour);
        regs.set_ah(screen_columns);
        regs.set_bh(0);
        break;
    default: break;
    }
}

void video_bios_isr(dos::Regs& regs) {
    Machine::Impl& m = Machine::current().impl();
    uint64_t before = m.video.generation();
    m.video.handle(regs);
    if (m.video.generation() != before) m.note_activity();
}

}  // namespace pc
