// The ANSI console driver: the interpreter, with DOS ANSI.SYS semantics,
// of what its parser finds; it draws only through the video BIOS.
//
// Printable characters are written with int 10h 09h in the driver's own
// attribute and the cursor moved with 02h; control characters go to the
// teletype (0Eh), so CR, LF, BS and BEL act as the BIOS makes them act, and
// a hook on int 10h sees every line feed, scroll and cursor move.
#include "pc/ansi_console.h"

#include <array>

#include "pc/dos.h"
#include "pc/video_bios.h"

namespace pc {

namespace {

constexpr uint8_t video_interrupt = 0x10;

constexpr uint8_t display_page = 0;
constexpr int last_row = 24;     // 0-based
constexpr int last_column = 79;  // 0-based
constexpr uint8_t blank = ' ';

// Final bytes of the sequences ANSI.SYS acts on.
namespace final_byte {
constexpr uint8_t cursor_up = 'A';         // CUU
constexpr uint8_t cursor_down = 'B';       // CUD
constexpr uint8_t cursor_forward = 'C';    // CUF
constexpr uint8_t cursor_back = 'D';       // CUB
constexpr uint8_t cursor_position = 'H';   // CUP
constexpr uint8_t erase_display = 'J';     // ED
constexpr uint8_t erase_line = 'K';        // EL
constexpr uint8_t position_hvp = 'f';      // HVP
constexpr uint8_t select_rendition = 'm';  // SGR
constexpr uint8_t save_cursor = 's';       // SCP
constexpr uint8_t restore_cursor = 'u';    // RCP
}  // namespace final_byte

constexpr uint16_t erase_whole_display = 2;  // ED's one form under DOS
constexpr uint16_t erase_to_line_end = 0;    // EL's one form under DOS

// SGR parameters.
namespace rendition {
constexpr uint16_t reset = 0;
constexpr uint16_t bold = 1;
constexpr uint16_t blink = 5;
constexpr uint16_t reverse = 7;
constexpr uint16_t concealed = 8;
constexpr uint16_t first_foreground = 30;
constexpr uint16_t first_background = 40;
constexpr uint16_t last_background = 47;
}  // namespace rendition

// Bits of the packed rendition: the two colours as PC colours, then the flags.
namespace rendition_bit {
constexpr uint16_t foreground = 0x0007;
constexpr uint16_t background = 0x0070;
constexpr int background_shift = 4;
constexpr uint16_t bold = 0x0100;
constexpr uint16_t blink = 0x0200;
constexpr uint16_t reverse = 0x0400;
constexpr uint16_t concealed = 0x0800;
}  // namespace rendition_bit

// Bits of a PC text attribute.
namespace attribute {
constexpr uint8_t intensity = 0x08;
constexpr uint8_t blink = 0x80;
constexpr int background_shift = 4;
}  // namespace attribute

// ANSI colour order (black red green yellow blue magenta cyan white) as PC colours.
constexpr uint8_t pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What one SGR parameter does to the rendition: the bits it keeps, then
// those it sets. Parameters from the table's last entry up change nothing.
struct RenditionChange {
    uint16_t keep, set;
};

constexpr int rendition_changes_size = rendition::last_background + 2;

constexpr std::array<RenditionChange, rendition_changes_size>
make_rendition_changes(uint16_t default_rendition) {
    std::array<RenditionChange, rendition_changes_size> changes{};
    for (RenditionChange& change : changes) change = {0xFFFF, 0};
    changes[rendition::reset] = {0, default_rendition};
    changes[rendition::bold].set = rendition_bit::bold;
    changes[rendition::blink].set = rendition_bit::blink;
    changes[rendition::reverse].set = rendition_bit::reverse;
    changes[rendition::concealed].set = rendition_bit::concealed;
    for (int colour = 0; colour < 8; ++colour) {
        changes[rendition::first_foreground + colour] = {uint16_t(~rendition_bit::foreground),
                                                         pc_colour_of_ansi[colour]};
        changes[rendition::first_background + colour] = {
            uint16_t(~rendition_bit::background),
            uint16_t(pc_colour_of_ansi[colour] << rendition_bit::background_shift)};
    }
    return changes;
}

// Reverse video swaps the colours, bold stays on the foreground; concealed
// text takes the background colour for its foreground.
constexpr uint8_t attribute_of(uint16_t rendition) {
    uint8_t fore = rendition & rendition_bit::foreground;
    uint8_t back = (rendition & rendition_bit::background) >> rendition_bit::background_shift;
    if (rendition & rendition_bit::reverse) {
        const uint8_t swapped = fore;
        fore = back;
        back = swapped;
    }
    uint8_t value = uint8_t(back << attribute::background_shift);
    if (rendition & rendition_bit::concealed) {
        value |= back;
    } else {
        value |= fore;
        if (rendition & rendition_bit::bold) value |= attribute::intensity;
    }
    if (rendition & rendition_bit::blink) value |= attribute::blink;
    return value;
}

// The attribute of every rendition, so that an SGR sequence ends in a load.
constexpr int renditions = rendition_bit::concealed << 1;  // every bit below the last flag

constexpr std::array<uint8_t, renditions> make_attributes() {
    std::array<uint8_t, renditions> attributes{};
    for (int rendition = 0; rendition < renditions; ++rendition)
        attributes[rendition] = attribute_of(uint16_t(rendition));
    return attributes;
}

constexpr std::array<uint8_t, renditions> attributes = make_attributes();

// A missing or zero count or coordinate means 1.
int at_least_one(uint16_t value) { return value == 0 ? 1 : value; }

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

dos::Regs request(VideoFunction function) {
    dos::Regs regs{};
    regs.set_ah(uint8_t(function));
    regs.set_bh(display_page);
    return regs;
}

ConsolePosition cursor() {
    dos::Regs regs = request(VideoFunction::read_cursor);
    dos::int86(video_interrupt, regs);
    return {regs.dh(), regs.dl()};
}

void move_to(ConsolePosition p) {
    dos::Regs regs = request(VideoFunction::set_cursor);
    regs.set_dh(uint8_t(p.row));
    regs.set_dl(uint8_t(p.column));
    dos::int86(video_interrupt, regs);
}

// Cursor moves stop at the edges of the screen.
void move_by(int rows, int columns) {
    ConsolePosition at = cursor();
    move_to({clamp(at.row + rows, 0, last_row), clamp(at.column + columns, 0, last_column)});
}

}  // namespace

void AnsiConsole::reset() {
    parser_.reset();
    rendition_ = default_rendition;
    attribute_ = default_attribute;
    saved_cursor_ = {0, 0};
}

void AnsiConsole::print(uint8_t c) {
    dos::Regs regs = request(VideoFunction::write_char_attr);
    regs.set_al(c);
    regs.set_bl(attribute_);
    regs.cx = 1;
    dos::int86(video_interrupt, regs);
    ConsolePosition at = cursor();
    if (at.column < last_column) {
        move_to({at.row, at.column + 1});
    } else {
        // End of the row: on to the next one through the teletype, so the
        // line feed scrolls as any other does.
        execute(ascii::cr);
        execute(ascii::lf);
    }
}

void AnsiConsole::execute(uint8_t c) {
    dos::Regs regs = request(VideoFunction::teletype);
    regs.set_al(c);
    dos::int86(video_interrupt, regs);
}

// SGR, the most frequent by far, draws nothing: it is served apart from
// the sequences that do.
void AnsiConsole::dispatch(const ControlSequence& s) {
    if (s.final == final_byte::select_rendition) {
        select_rendition(s);
    } else {
        move_or_erase(s);
    }
}

void AnsiConsole::move_or_erase(const ControlSequence& s) {
    switch (s.final) {
    case final_byte::cursor_position:
    case final_byte::position_hvp:
        move_to({clamp(at_least_one(s.parameter(0)), 1, last_row + 1) - 1,
                 clamp(at_least_one(s.parameter(1)), 1, last_column + 1) - 1});
        break;
    case final_byte::cursor_up: move_by(-at_least_one(s.parameter(0)), 0); break;
    case final_byte::cursor_down: move_by(at_least_one(s.parameter(0)), 0); break;
    case final_byte::cursor_forward: move_by(0, at_least_one(s.parameter(0))); break;
    case final_byte::cursor_back: move_by(0, -at_least_one(s.parameter(0))); break;
    case final_byte::erase_display:
        if (s.parameter(0) == erase_whole_display) clear_screen();
        break;
    case final_byte::erase_line:
        if (s.parameter(0) == erase_to_line_end) clear_to_line_end();
        break;
    case final_byte::save_cursor: saved_cursor_ = cursor(); break;
    case final_byte::restore_cursor: move_to(saved_cursor_); break;
    default: break;
    }
}

void AnsiConsole::select_rendition(const ControlSequence& s) {
    static constexpr auto changes = make_rendition_changes(default_rendition);
    uint16_t value = rendition_;
    for (int i = 0; i < s.count; ++i) {
        const uint16_t p = s.parameters[i];
        const RenditionChange& change = changes[p < changes.size() ? p : changes.size() - 1];
        value = uint16_t((value & change.keep) | change.set);
    }
    rendition_ = value;
    attribute_ = attributes[value];
}

// ED 2J: the screen blank in the current attribute, the cursor home.
void AnsiConsole::clear_screen() {
    dos::Regs regs = request(VideoFunction::scroll_up);
    regs.set_al(0);
    regs.set_bh(attribute_);
    regs.set_ch(0);
    regs.set_cl(0);
    regs.set_dh(uint8_t(last_row));
    regs.set_dl(uint8_t(last_column));
    dos::int86(video_interrupt, regs);
    move_to({0, 0});
}

// EL: blanks from the cursor to the end of its row; the cursor stays.
void AnsiConsole::clear_to_line_end() {
    ConsolePosition at = cursor();
    dos::Regs regs = request(VideoFunction::write_char_attr);
    regs.set_al(blank);
    regs.set_bl(attribute_);
    regs.cx = uint16_t(last_column + 1 - at.column);
    dos::int86(video_interrupt, regs);
}

}  // namespace pc
