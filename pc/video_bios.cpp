// The video BIOS: cursor, scrolling, character writes and teletype on page 0.
#include "pc/video_bios.h"

#include <algorithm>

#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {

namespace {

// Moves `rows` rows of `width` cells from `from` to `to`, each a screen row
// below the last; the two may overlap, as a scroll by fewer lines than its
// window has. Full rows lie one after another, so they move as one block.
void move_rows(Cell* to, const Cell* from, int rows, int width) {
    if (width == screen_columns) {
        const int cells = rows * screen_columns;
        if (to < from)
            std::copy(from, from + cells, to);
        else
            std::copy_backward(from, from + cells, to + cells);
        return;
    }
    if (to < from) {
        for (int i = 0; i < rows; ++i)
            std::copy_n(from + i * screen_columns, width, to + i * screen_columns);
    } else {
        for (int i = rows - 1; i >= 0; --i)
            std::copy_n(from + i * screen_columns, width, to + i * screen_columns);
    }
}

// Blanks `rows` rows of `width` cells from `first`: the first row cell by
// cell, the others as copies of it.
void blank_rows(Cell* first, int rows, int width, uint8_t attribute) {
    std::fill_n(first, width, Cell{' ', attribute});
    for (int i = 1; i < rows; ++i) std::copy_n(first, width, first + i * screen_columns);
}

}  // namespace

VideoBios::VideoBios() { clear(); }

void VideoBios::clear() {
    std::fill_n(cells_, screen_cells, Cell{' ', blank_attribute});
    place_cursor(0, 0);
    changed();
}

void VideoBios::scroll(int lines, int top, int left, int bottom, int right, uint8_t attribute,
                       bool up) {
    top = std::clamp(top, 0, screen_rows - 1);
    bottom = std::clamp(bottom, 0, screen_rows - 1);
    left = std::clamp(left, 0, screen_columns - 1);
    right = std::clamp(right, 0, screen_columns - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines == 0 || lines > height) lines = height;  // 0 clears the window
    const int width = right - left + 1;
    const int kept = height - lines;  // rows that move within the window
    Cell* window = &cells_[top * screen_columns + left];
    if (up) {
        if (kept > 0) move_rows(window, window + lines * screen_columns, kept, width);
        blank_rows(window + kept * screen_columns, lines, width, attribute);
    } else {
        if (kept > 0) move_rows(window + lines * screen_columns, window, kept, width);
        blank_rows(window, lines, width, attribute);
    }
    changed();
}

void VideoBios::write_cells(uint8_t character, const uint8_t* attribute, unsigned count) {
    // The cells follow each other in video memory, so a long count runs on
    // into the next rows; it stops at the end of the page.
    Cell* first = &at_cursor();
    const unsigned n = std::min(count, unsigned(cells_ + screen_cells - first));
    if (attribute) {
        std::fill_n(first, n, Cell{character, *attribute});
    } else {
        for (unsigned i = 0; i < n; ++i) first[i].character = character;
    }
    changed();
}

// As a PC BIOS's write-TTY does, the line feed moves the cursor and scrolls
// through int 10h itself, so a program's hook on the vector sees both, also
// when a character in column 80 wraps the line.
void VideoBios::line_feed() {
    dos::Regs regs{};
    if (cursor_row() < screen_rows - 1) {
        regs.set_ah(uint8_t(VideoFunction::set_cursor));
        regs.set_dh(uint8_t(cursor_row() + 1));
        regs.set_dl(uint8_t(cursor_column()));
        dos::int86(vector_number::video, regs);
        return;
    }
    // The new bottom line takes the attribute of the cell under the cursor.
    regs.set_ah(uint8_t(VideoFunction::scroll_up));
    regs.set_al(1);
    regs.set_bh(at_cursor().attribute);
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
        if (cursor_column() > 0) place_cursor(cursor_row(), cursor_column() - 1);
        break;
    case ascii::cr: place_cursor(cursor_row(), 0); break;
    case ascii::lf: line_feed(); break;
    default:
        at_cursor().character = character;
        if (cursor_column() + 1 < screen_columns) {
            place_cursor(cursor_row(), cursor_column() + 1);
        } else {
            place_cursor(cursor_row(), 0);
            line_feed();
        }
    }
    changed();
}

void VideoBios::handle_other(dos::Regs& regs) {
    switch (VideoFunction(regs.ah())) {
    case VideoFunction::set_mode: clear(); break;
    case VideoFunction::set_cursor_shape: cursor_shape_ = regs.cx; break;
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
        regs.set_al(at_cursor().character);
        regs.set_ah(at_cursor().attribute);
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

// A change of the screen is activity for the machine's idle runs: they see
// it in the screen's generation.
void video_bios_isr(dos::Regs& regs) { Machine::serving_impl().video.handle(regs); }

}  // namespace pc
