// The sysop's terminal: the PC's text screen drawn with ncursesw.
#include "host/sysop_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/cp437.h"
#include "host/terminal_restore.h"

namespace host {

namespace {

bool has_capability(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

// What puts the terminal back from full-screen mode, for a signal handler
// that cannot call curses.
std::string reset_sequence() {
    std::string out;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        if (has_capability(name)) out += tigetstr(name);
    }
    return out;
}

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

// Without UTF-8 only ASCII can be shown as it is.
char32_t glyph_of(uint8_t character, bool utf8) {
    char32_t glyph = cp437_to_unicode(character);
    if (!utf8 && (glyph < 0x20 || glyph > 0x7E)) return glyph == 0x20 ? U' ' : U'?';
    return glyph;
}

// Without UTF-8, box lines and shades are drawn with the terminal's own
// line-drawing set (curses' ACS characters), not as '?'.
cchar_t curses_glyph(uint8_t character, bool utf8, attr_t attributes, short pair) {
    wchar_t text[CCHARW_MAX + 1] = {wchar_t(glyph_of(character, utf8)), 0};
    if (char letter = utf8 ? 0 : cp437_line_drawing(character)) {
        attr_t line_attributes = 0;
        short line_pair = 0;
        getcchar(NCURSES_WACS(letter), text, &line_attributes, &line_pair, nullptr);
        attributes |= line_attributes & A_ALTCHARSET;
    }
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    return glyph;
}

// On a terminal smaller than the PC's screen, its last line says so, in
// place of what the screen has there, until the terminal is enlarged.
void draw_size_note() {
    std::string note = "This terminal is " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                       "; the PC's screen needs " + std::to_string(pc::screen_columns) + " x " +
                       std::to_string(pc::screen_rows) + ": enlarge it";
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, 0, note.c_str(), COLS);
    clrtoeol();
    attrset(A_NORMAL);
}

}  // namespace

std::string screen_text(const pc::Machine& machine, bool utf8) {
    std::string text;
    size_t kept = 0;  // up to the last row with something on it
    for (int row = 0; row < pc::screen_rows; ++row) {
        std::string line;
        size_t shown = 0;
        for (int column = 0; column < pc::screen_columns; ++column) {
            char32_t glyph = glyph_of(machine.cell(row, column).character, utf8);
            append_utf8(glyph, line);
            if (glyph != U' ' && glyph != U'\u00A0') shown = line.size();
        }
        line.resize(shown);
        text += line + "\n";
        if (shown > 0) kept = text.size();
    }
    text.resize(kept);
    return text;
}

std::unique_ptr<SysopTerminal> SysopTerminal::open(pc::Machine& machine, std::string& error) {
    termios shell_mode{};
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO) ||
        ::tcgetattr(STDIN_FILENO, &shell_mode) != 0) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    // A UTF-8 terminal shows code page 437 as it is. In any other locale
    // the process stays in "C", so that no 8-bit character set changes how
    // the program's bytes are classified; only ASCII is drawn then.
    std::setlocale(LC_CTYPE, "");
    if (!locale_is_utf8()) std::setlocale(LC_CTYPE, "C");
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        error = "curses cannot run on this terminal";
        return nullptr;
    }
    return std::unique_ptr<SysopTerminal>(new SysopTerminal(machine, screen, shell_mode));
}

SysopTerminal::SysopTerminal(pc::Machine& machine, void* screen, const termios& shell_mode)
    : machine_(machine), open_(true), screen_(screen) {
    guard_slot_ = guard_terminal(STDIN_FILENO, shell_mode, reset_sequence());

    raw();  // Ctrl-C, Ctrl-S and Ctrl-Q are keys for the PC, not signals
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    intrflush(stdscr, FALSE);
    set_escdelay(25);

    terminal_blinks_ = has_capability("blink");
    if (has_colors() && start_color() == OK) {
        // Bright colours of their own need a pair for each of 16 x 16;
        // otherwise bright is bold on eight colours.
        colours_ = COLORS >= 16 && COLOR_PAIRS > 16 * 16 ? 16 : 8;
        int span = colours_;
        // Pair 0 is the terminal's own default; it is used only when there
        // is no room for a pair of its own for black on black.
        first_pair_ = COLOR_PAIRS > span * span ? 1 : 0;
        for (int background = 0; background < span; ++background) {
            for (int foreground = 0; foreground < span; ++foreground) {
                int pair = first_pair_ + foreground + span * background;
                if (pair > 0) init_pair(short(pair), short(foreground), short(background));
            }
        }
    } else {
        colours_ = 0;
    }
    draw(true);
}

SysopTerminal::~SysopTerminal() { close(); }

void SysopTerminal::close() {
    if (!open_) return;
    open_ = false;
    bool on_screen = !suspended_;
    if (on_screen) {
        // The door's last words (its exit text, a last bell) come after
        // the last wait that drew the screen.
        draw(false);
        endwin();
    }
    delscreen(static_cast<SCREEN*>(screen_));
    screen_ = nullptr;
    restore_terminal(guard_slot_);
    if (on_screen) leave_last_frame();
}

void SysopTerminal::leave_last_frame() const {
    std::string text = screen_text(machine_, locale_is_utf8());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int SysopTerminal::wait_handle() const { return open_ && !suspended_ ? STDIN_FILENO : -1; }

void SysopTerminal::before_wait() {
    if (open_ && !suspended_) draw(false);
}

void SysopTerminal::refresh() {
    if (!open_ || suspended_) return;
    read_keys();
    draw(false);
}

void SysopTerminal::read_keys() {
    codes_.clear();
    for (;;) {
        wint_t key = 0;
        int kind = wget_wch(stdscr, &key);
        if (kind == ERR) break;
        if (kind == KEY_CODE_YES && key == KEY_RESIZE) {
            draw(true);
            continue;
        }
        keys_.take(kind == KEY_CODE_YES, uint32_t(key), codes_);
    }
    keys_.idle(codes_);
    for (uint16_t code : codes_) machine_.press_key(code);
}

void SysopTerminal::draw(bool everything) {
    if (everything) {
        shown_valid_ = false;
        clearok(curscr, TRUE);
    }
    bool bell = machine_.bell_count() != bells_heard_;
    uint64_t generation = machine_.screen_generation();
    if (!everything && generation == drawn_generation_ && !bell) return;

    bool utf8 = locale_is_utf8();
    int rows = std::min(LINES, pc::screen_rows);
    int columns = std::min(COLS, pc::screen_columns);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const pc::Cell& cell = machine_.cell(row, column);
            pc::Cell& shown = shown_[row][column];
            if (shown_valid_ && shown.character == cell.character &&
                shown.attribute == cell.attribute)
                continue;
            shown = cell;
            TerminalLook look = look_of(cell.attribute, colours_, terminal_blinks_);
            attr_t attributes = A_NORMAL;
            short pair = 0;
            if (colours_ > 0) {
                pair =
                    short(first_pair_ + look.foreground + colours_ * (look.background % colours_));
                if (pair == 0) attributes |= A_INVIS;  // black on black
            } else if (cell.attribute & text_attribute::background) {
                attributes |= A_REVERSE;
            }
            if (look.bold) attributes |= A_BOLD;
            if (look.blink) attributes |= A_BLINK;
            cchar_t glyph = curses_glyph(cell.character, utf8, attributes, pair);
            mvadd_wch(row, column, &glyph);
        }
    }
    shown_valid_ = rows == pc::screen_rows && columns == pc::screen_columns;
    if (!shown_valid_) draw_size_note();
    drawn_generation_ = generation;
    move(std::min(machine_.cursor_row(), rows - 1),
         std::min(machine_.cursor_column(), columns - 1));
    // A bell for each of the PC's, however many rang since the last frame.
    for (; bells_heard_ != machine_.bell_count(); ++bells_heard_) beep();
    // One update for everything that changed.
    wnoutrefresh(stdscr);
    doupdate();
}

void SysopTerminal::before_exec() {
    if (!open_ || suspended_) return;
    def_prog_mode();
    endwin();
    suspended_ = true;
}

void SysopTerminal::after_exec() {
    if (!open_ || !suspended_) return;
    suspended_ = false;
    reset_prog_mode();
    draw(true);
}

}  // namespace host
