// The video BIOS (int 10h) over an 80x25 colour text screen, page 0.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pc/machine.h"
#include "pc/regs.h"

namespace pc {

// Function numbers in AH.
enum class VideoFunction : uint8_t {
    set_mode = 0x00,
    set_cursor_shape = 0x01,
    set_cursor = 0x02,
    read_cursor = 0x03,
    select_page = 0x05,
    scroll_up = 0x06,
    scroll_down = 0x07,
    read_char_attr = 0x08,
    write_char_attr = 0x09,
    write_char = 0x0A,
    teletype = 0x0E,
    get_mode = 0x0F,
};

namespace ascii {
constexpr uint8_t bel = 0x07;
constexpr uint8_t bs = 0x08;
constexpr uint8_t tab = 0x09;
constexpr uint8_t lf = 0x0A;
constexpr uint8_t cr = 0x0D;
constexpr uint8_t esc = 0x1B;
}  // namespace ascii

constexpr uint8_t text_mode_80x25_colour = 0x03;
constexpr uint8_t blank_attribute = 0x07;
constexpr int screen_cells = screen_rows * screen_columns;

class VideoBios {
  public:
    VideoBios();

    // Serves one request. A program writing text one character at a time
    // asks for the first three at every character, so they are served here
    // with the cursor kept as the registers report it and as a cell index.
    void handle(dos::Regs& regs) {
        switch (VideoFunction(regs.ah())) {
        case VideoFunction::write_char_attr:
            if (regs.cx != 1) break;
            cells_[cursor_cell_] = Cell{regs.al(), regs.bl()};
            changed();
            return;
        case VideoFunction::set_cursor:
            if (regs.bh() != 0) return;
            place_cursor(regs.dx);
            changed();
            return;
        case VideoFunction::read_cursor:
            regs.dx = cursor_;
            regs.cx = cursor_shape_;
            return;
        default: break;
        }
        handle_other(regs);
    }

    const Cell& cell(int row, int column) const { return cells_[row * screen_columns + column]; }
    int cursor_row() const { return cursor_ >> 8; }
    int cursor_column() const { return cursor_ & 0xFF; }
    unsigned bell_count() const { return bells_; }
    // Differs from what it was at the last look whenever a cell, the cursor
    // or the bell count changed since. A change only marks the screen, so
    // the requests of every character store and load no count.
    uint64_t generation() const {
        if (changed_) {
            ++generation_;
            changed_ = false;
        }
        return generation_;
    }

    void clear();

  private:
    // The requests other than the few a program makes for every character.
    void handle_other(dos::Regs& regs);
    // Puts the cursor where DX names it (DH the row, DL the column), each
    // held to the screen.
    void place_cursor(uint16_t dx) {
        unsigned row = dx >> 8, column = dx & 0xFF;
        if (row >= screen_rows || column >= screen_columns) [[unlikely]] {
            row = std::min(row, unsigned(screen_rows - 1));
            column = std::min(column, unsigned(screen_columns - 1));
            dx = uint16_t(row << 8 | column);
        }
        cursor_ = dx;
        cursor_cell_ = uint16_t(row * screen_columns + column);
    }
    void place_cursor(int row, int column) { place_cursor(uint16_t(row << 8 | column)); }
    void scroll(int lines, int top, int left, int bottom, int right, uint8_t attribute, bool up);
    void write_cells(uint8_t character, const uint8_t* attribute, unsigned count);
    void teletype(uint8_t character);
    void line_feed();
    void changed() { changed_ = true; }
    Cell& at_cursor() { return cells_[cursor_cell_]; }

    // Row by row, as in video memory.
    Cell cells_[screen_cells];
    // The shape and the cursor lie side by side as CX and DX do, so a read
    // of the cursor is one load.
    uint16_t cursor_shape_ = 0x0607;
    uint16_t cursor_ = 0;       // row << 8 | column, as DX reports it
    uint16_t cursor_cell_ = 0;  // the cursor's index in cells_
    unsigned bells_ = 0;
    mutable bool changed_ = false;
    mutable uint64_t generation_ = 0;
};

// The BIOS's int 10h entry, serving the current machine's screen.
void video_bios_isr(dos::Regs& regs);

}  // namespace pc
