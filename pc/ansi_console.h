// The ANSI console driver: DOS character output passes through it, as
// through ANSI.SYS, and it draws only through the video BIOS (int 10h).
#pragma once

#include <cstdint>

#include "pc/ansi_parser.h"

namespace pc {

struct ConsolePosition {
    int row, column;  // 0-based
};

class AnsiConsole final : private SequenceSink {
  public:
    AnsiConsole() = default;
    AnsiConsole(const AnsiConsole&) = delete;
    AnsiConsole& operator=(const AnsiConsole&) = delete;

    // One byte of DOS character output (function 02h, or a write to handle
    // 1 or 2). Must be called while a program runs on the machine.
    void put(uint8_t byte) { parser_.feed(byte, *this); }
    // The same in two steps, for a caller that does something after every
    // byte: advance() takes a byte that only moves the parser along (most of
    // a colour sequence), without drawing; act_on() takes any other.
    bool advance(uint8_t byte) { return parser_.advance(byte); }
    void act_on(uint8_t byte) { parser_.act_on(byte, *this); }

    // Forgets a half-read escape sequence and the saved cursor; the
    // attribute returns to 07h (program load).
    void reset();

  private:
    void print(uint8_t c) override;
    void execute(uint8_t c) override;
    void dispatch(const ControlSequence& sequence) override;
    void select_rendition(const ControlSequence& sequence);
    [[gnu::noinline]] void move_or_erase(const ControlSequence& sequence);
    void clear_screen();
    void clear_to_line_end();

    // Foreground and background colours and the SGR flags, packed so that
    // each SGR parameter is one masked change; the attribute they make is
    // worked out once a sequence has changed them.
    static constexpr uint16_t default_rendition = 0x0007;  // light grey on black
    static constexpr uint8_t default_attribute = 0x07;

    EscapeParser parser_;
    uint16_t rendition_ = default_rendition;
    uint8_t attribute_ = default_attribute;
    ConsolePosition saved_cursor_{0, 0};
};

}  // namespace pc
