// The caller's terminal: an ANSI screen of 80 columns (25 rows unless told) rendered by libvterm from the bytes the door sent.
#include "tests/support/caller_terminal.h"

#include <vterm.h>

namespace pest_test {

namespace {

// Code page 437 bytes from 80h up travel through libvterm as characters of
// the Private Use Area, so that none of them is taken for a C1 control and
// every cell gives its byte back.
constexpr uint32_t cp437_base = 0xE000;
// Together with cp437_base this bounds the private range at E080h to E0FFh, so a cell is turned
// back into its byte by subtracting the base.
constexpr uint8_t first_high_byte = 0x80;

constexpr uint8_t escape = 0x1B;
constexpr char clear_screen[] = "\x1b[2J";  // ED 2
// Counts ESC, [, 2 and J without the terminating zero, which must not take part in the match.
constexpr int clear_screen_length = 4;
constexpr char cursor_home[] = "\x1b[H";  // CUP
constexpr uint8_t form_feed = 0x0C;
constexpr char clear_and_home[] = "\x1b[2J\x1b[H";

// `user` is the bells_ counter handed over in the constructor; returning 1 tells libvterm that the
// bell was handled.
int bell(void* user) {
    ++*static_cast<unsigned*>(user);
    return 1;
}

// Callbacks left null are skipped by libvterm. It keeps the pointer to this table and not a copy,
// so the table has to outlive every terminal.
const VTermScreenCallbacks screen_callbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.bell = bell;
    return callbacks;
}();

// A default or RGB colour carries no palette index and takes `default_index`. A higher index is
// folded into 0-15 by its low four bits: 196 gives 4.
int palette_index(const VTermColor& colour, int default_index) {
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx & 0x0F;
    return default_index;
}

// ANSI numbers colours red-green-blue from bit 0, the PC blue-green-red.
constexpr uint8_t pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Only the three hue bits are reordered, the intensity bit stays: bright red is 9 in ANSI and 4 |
// 8 = 12 on the PC.
int pc_colour(int ansi_index) { return pc_colour_of_ansi[ansi_index & 0x07] | (ansi_index & 0x08); }

// Appends, since libvterm may hand over one answer in several pieces before take_answers()
// collects it.
void keep_answer(const char* bytes, size_t length, void* user) {
    static_cast<std::string*>(user)->append(bytes, length);
}

}  // namespace

// The swap comes before bold, so that bold brightens the colour the glyph is drawn in. White on
// blue (7 on 4), bold and reversed, becomes 7 on 1, then 1 on 7, then 9 on 7, which is 79h. The
// background keeps three bits because bit 7 of the attribute is blink.
uint8_t CallerCell::pc_attribute() const {
    int fg = pc_colour(foreground);
    int bg = pc_colour(background);
    if (reverse) {
        int swapped = fg;
        fg = bg;
        bg = swapped;
    }
    if (bold) fg |= 0x08;
    return uint8_t((blink ? 0x80 : 0) | ((bg & 0x07) << 4) | (fg & 0x0F));
}

// UTF-8 is on for both kinds, as feed_byte() encodes high bytes that way for a BBS terminal too.
// libvterm holds the addresses of answers_ and bells_ from here on, so the object must stay where
// it is. The screen needs the reset before its first use.
CallerTerminal::CallerTerminal(TerminalKind kind, int rows)
    : kind_(kind), rows_(rows), vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, keep_answer, &answers_);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, &bells_);
    vterm_screen_reset(screen_, 1);
}

// Frees the screen too, which belongs to the VTerm.
CallerTerminal::~CallerTerminal() { vterm_free(vterm_); }

// With followed_ at 0, the next follow() replays its string from the first byte, unless the line
// was cleared as well. Answers not yet taken are kept.
void CallerTerminal::reset() {
    vterm_screen_reset(screen_, 1);
    followed_ = 0;
    bells_ = 0;
    clear_match_ = 0;
}

std::string CallerTerminal::take_answers() {
    std::string answers;
    answers.swap(answers_);
    return answers;
}

void CallerTerminal::feed_byte(uint8_t byte) {
    // libvterm keeps the state of an unfinished UTF-8 character or escape sequence between writes,
    // so single bytes are enough.
    if (kind_ == TerminalKind::xterm) {
        char c = char(byte);
        vterm_input_write(vterm_, &c, 1);
        return;
    }
    if (byte == form_feed) {
        vterm_input_write(vterm_, clear_and_home, sizeof clear_and_home - 1);
        clear_match_ = 0;
        return;
    }
    if (byte < first_high_byte) {
        char c = char(byte);
        vterm_input_write(vterm_, &c, 1);
    } else {
        // The code lies between E080h and E0FFh, so it takes exactly three UTF-8 bytes: B0h
        // becomes E0B0h, sent as EE 82 B0.
        uint32_t code = cp437_base + byte;
        char utf8[3] = {char(0xE0 | (code >> 12)),
                        char(0x80 | ((code >> 6) & 0x3F)),
                        char(0x80 | (code & 0x3F))};
        vterm_input_write(vterm_, utf8, sizeof utf8);
    }

    // Runs after the byte was written, so the screen is cleared before the cursor goes home. The
    // count is a member and survives a sequence split over two feeds.
    if (byte == uint8_t(clear_screen[clear_match_])) {
        if (++clear_match_ == clear_screen_length) {
            vterm_input_write(vterm_, cursor_home, sizeof cursor_home - 1);
            clear_match_ = 0;
        }
    } else {
        // ESC occurs only at the start of the sequence, so a mismatching ESC can begin a new
        // match: ESC [ ESC [ 2 J still homes the cursor.
        clear_match_ = byte == escape ? 1 : 0;
    }
}

void CallerTerminal::feed(const std::string& bytes) {
    for (char c : bytes) feed_byte(uint8_t(c));
}

// A string shorter than what was already fed is the only sign of a cleared line, so call this
// after clearing and before as many bytes have come in again.
void CallerTerminal::follow(const std::string& received) {
    if (received.size() < followed_) followed_ = 0;  // the line was cleared
    for (size_t i = followed_; i < received.size(); ++i) feed_byte(uint8_t(received[i]));
    followed_ = received.size();
}

// A position off the screen gives the default cell, a blank in 7 on 0.
CallerCell CallerTerminal::cell(int row, int column) const {
    CallerCell result;
    VTermScreenCell cell{};
    if (row < 1 || row > rows_ || column < 1 || column > columns) return result;
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell)) return result;
    uint32_t c = cell.chars[0];
    result.glyph = c == 0 ? U' ' : char32_t(c);
    // Undoes the mapping of feed_byte(): E0B0h gives B0h again, and an empty cell counts as a
    // blank.
    if (c == 0)
        result.character = ' ';
    else if (c >= cp437_base + first_high_byte && c <= cp437_base + 0xFF)
        result.character = uint8_t(c - cp437_base);
    else if (c < first_high_byte)
        result.character = uint8_t(c);
    else
        result.character = '?';
    // The indices are filled in for default colours too; the own_ flags tell a default from a
    // colour that was set.
    result.foreground = palette_index(cell.fg, 7);
    result.background = palette_index(cell.bg, 0);
    result.own_foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    result.own_background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    result.bold = cell.attrs.bold;
    result.blink = cell.attrs.blink;
    result.reverse = cell.attrs.reverse;
    return result;
}

std::string CallerTerminal::row_text(int row) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) text += char(cell(row, column).character);
    return text;
}

std::string CallerTerminal::text() const {
    std::string all;
    for (int row = 1; row <= rows_; ++row) all += row_text(row) + '\n';
    return all;
}

// Searches row by row, so text that wraps onto the next row is not found.
bool CallerTerminal::contains(const std::string& wanted) const {
    for (int row = 1; row <= rows_; ++row)
        if (row_text(row).find(wanted) != std::string::npos) return true;
    return false;
}

// libvterm counts from 0, hence the 1 added here and in cursor_column().
int CallerTerminal::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos.row + 1;
}

int CallerTerminal::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos.col + 1;
}

}  // namespace pest_test
