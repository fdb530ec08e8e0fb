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

    // Serves one request; true when it changed the screen (a cell, the
    // cursor, a bell). A program writing text one character at a time asks
    // for the first three at every character.
    bool handle(dos::Regs& regs) {
        switch (VideoFunction(regs.ah())) {
        case VideoFunction::write_char_attr:
            if (regs.cx != 1) break;
            at_cursor() = Cell{regs.al(), regs.bl()};
            changed();
            return true;
        case VideoFunction::set_cursor:
            if (regs.bh() != 0) return false;
            set_cursor(regs.dh(), regs.dl());
            return true;
        case VideoFunction::read_cursor:
            regs.dx = uint16_t(row_ << 8 | column_);
            regs.cx = cursor_shape_;
            return false;
        default: break;
        }
        return handle_other(regs);
    }

    const Cell& cell(int row, int column) const { return cells_[row * screen_columns + column]; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    unsigned bell_count() const { return bells_; }
    uint64_t generation() const { return generation_; }

    void clear();

  private:
    // The requests other than the few a program makes for every character.
    bool handle_other(dos::Regs& regs);
    void set_cursor(uint8_t row, uint8_t column) {
        row_ = std::min<int>(row, screen_rows - 1);
        column_ = std::min<int>(column, screen_columns - 1);
        changed();
    }
    void scroll(int lines, int top, int left, int bottom, int right, uint8_t attribute, bool up);
    void write_cells(uint8_t character, const uint8_t* attribute, unsigned count);
    void teletype(uint8_t character);
    void line_feed();
    void changed() { ++generation_; }
    Cell& at_cursor() { return cells_[row_ * screen_columns + column_]; }

    // Row by row, as in video memory.
    Cell cells_[screen_cells];
    int row_ = 0, column_ = 0;
    uint16_t cursor_shape_ = 0x0607;
    unsigned bells_ = 0;
    uint64_t generation_ = 0;
};

// The BIOS's int 10h entry, serving the current machine's screen.
void video_bios_isr(dos::Regs& regs);

}  // namespace pc
