// The caller's terminal: an ANSI screen of 80 columns (25 rows unless told) rendered by libvterm from the bytes the door sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct VTerm;
struct VTermScreen;

namespace pest_test {

// One character cell as the caller sees it. Colours are indices 0-15 of the
// ANSI palette; bold is kept apart, as the terminal was told.
struct CallerCell {
    uint8_t character = ' ';  // code page 437 byte ('?' for a non-ASCII one on an xterm)
    char32_t glyph = ' ';     // on an xterm: the Unicode character shown
    int foreground = 7;
    int background = 0;
    // No colour was set: the terminal shows its own, which may be black on white.
    bool own_foreground = true;
    bool own_background = true;
    bool bold = false;
    bool blink = false;
    bool reverse = false;

    // The cell's colours as a PC text attribute (blink, background,
    // foreground with bold as high intensity), as ANSI.SYS would show them.
    uint8_t pc_attribute() const;
};

// How the terminal reads the bytes it gets.
enum class TerminalKind {
    bbs,    // code page 437 bytes; ESC[2J homes and a form feed clears, as BBS terminals do
    xterm,  // UTF-8; ESC[2J leaves the cursor where it stands; answers DSR, as xterm does
};

class CallerTerminal {
  public:
    static constexpr int columns = 80;

    explicit CallerTerminal(TerminalKind kind = TerminalKind::bbs, int rows = 25);
    ~CallerTerminal();
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    // Bytes from the line, in order. On a BBS terminal bytes from 80h up are
    // code page 437 characters, never C1 controls; ESC[2J also homes the
    // cursor and a form feed clears the screen. An xterm reads UTF-8.
    void feed(const std::string& bytes);
    // What the terminal has sent back (its answers to DSR) since the last call.
    std::string take_answers();
    // Feeds what was appended to `received` since the last call: hand it
    // MemoryLine::received() as often as wanted.
    void follow(const std::string& received);

    // Positions are 1-based, row first, as on the door's screens.
    std::string row_text(int row) const;  // 80 characters, blanks kept
    std::string text() const;             // all rows, each ending in '\n'
    bool contains(const std::string& text) const;
    CallerCell cell(int row, int column) const;
    int cursor_row() const;
    int cursor_column() const;
    int rows() const { return rows_; }
    unsigned bell_count() const { return bells_; }

    // Forgets everything shown (and what `follow` has seen).
    void reset();

  private:
    void feed_byte(uint8_t byte);

    TerminalKind kind_;
    int rows_;
    VTerm* vterm_;
    VTermScreen* screen_;
    std::string answers_;
    size_t followed_ = 0;
    unsigned bells_ = 0;
    int clear_match_ = 0;  // how much of ESC[2J the last bytes matched
};

}  // namespace pest_test
