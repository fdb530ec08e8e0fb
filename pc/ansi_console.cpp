// The ANSI console driver: an escape-sequence parser, then an interpreter
// with DOS ANSI.SYS semantics that draws only through the video BIOS.
//
// Printable characters are written with int 10h 09h in the driver's own
// attribute and the cursor moved with 02h; control characters go to the
// teletype (0Eh), so CR, LF, BS and BEL act as the BIOS makes them act, and
// a hook on int 10h sees every line feed, scroll and cursor move.
#include "pc/ansi_console.h"

#include "pc/dos.h"
#include "pc/video_bios.h"

namespace pc {

namespace {

constexpr uint8_t video_interrupt = 0x10;

constexpr uint8_t display_page = 0;
constexpr int last_row = 24;     // 0-based
constexpr int last_column = 79;  // 0-based
constexpr uint8_t blank = ' ';

namespace control {
constexpr uint8_t cancel = 0x18;      // CAN: abandons a sequence
constexpr uint8_t substitute = 0x1A;  // SUB: abandons a sequence
constexpr uint8_t escape = ascii::esc;
constexpr uint8_t last_c0 = 0x1F;
constexpr uint8_t del = 0x7F;
}  // namespace control

// Byte classes of a control sequence (ESC [ parameters intermediates final).
namespace csi_byte {
constexpr uint8_t introducer = '[';
constexpr uint8_t first_intermediate = 0x20;
constexpr uint8_t last_intermediate = 0x2F;
constexpr uint8_t separator = ';';
constexpr uint8_t first_private_marker = 0x3C;  // < = > ?
constexpr uint8_t last_private_marker = 0x3F;
constexpr uint8_t first_final = 0x40;
constexpr uint8_t last_final = 0x7E;
}  // namespace csi_byte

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
constexpr uint16_t last_foreground = 37;
constexpr uint16_t first_background = 40;
constexpr uint16_t last_background = 47;
}  // namespace rendition

// Bits of a PC text attribute.
namespace attribute {
constexpr uint8_t intensity = 0x08;
constexpr uint8_t blink = 0x80;
constexpr int background_shift = 4;
}  // namespace attribute

constexpr uint8_t default_foreground = 7;  // light grey on black: attribute 07h
constexpr uint8_t default_background = 0;

// ANSI colour order (black red green yellow blue magenta cyan white) as PC colours.
constexpr uint8_t pc_colour_of_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int max_parameters = 16;
constexpr uint16_t max_parameter_value = 9999;

struct ControlSequence {
    uint16_t parameters[max_parameters];
    int count;  // parameters given; an empty list counts as one 0
    uint8_t final;
};

// The interpreter's side of the parser.
class SequenceSink {
  public:
    virtual void print(uint8_t c) = 0;
    virtual void execute(uint8_t c) = 0;  // a control character
    virtual void dispatch(const ControlSequence& sequence) = 0;

  protected:
    ~SequenceSink() = default;
};

// Splits the byte stream into characters, control characters and control
// sequences. Sequences with a private marker or an intermediate byte are
// read to their end and dropped, as ANSI.SYS knows none of them.
class EscapeParser {
  public:
    void reset() { state_ = State::ground; }

    // The bytes that only move the parser along (an ESC, its '[', the
    // digits and separators of a sequence) are most of what a program sends
    // in colour sequences; they are taken here.
    void feed(uint8_t c, SequenceSink& sink) {
        switch (state_) {
        case State::sequence:
            if (uint8_t(c - '0') <= 9) return add_digit(c);
            if (c == csi_byte::separator) return next_parameter();
            break;
        case State::escape:
            if (c == csi_byte::introducer) return begin_sequence();
            break;
        case State::ground:
            if (c == control::escape) {
                state_ = State::escape;
                return;
            }
            break;
        }
        feed_other(c, sink);
    }

  private:
    [[gnu::noinline]] void feed_other(uint8_t c, SequenceSink& sink) {
        switch (state_) {
        case State::ground: ground(c, sink); return;
        case State::escape: escape(c, sink); return;
        case State::sequence: sequence(c, sink); return;
        }
    }

    enum class State {
        ground,
        escape,
        sequence
    };

    void ground(uint8_t c, SequenceSink& sink) {
        if (c == control::escape) {
            state_ = State::escape;
        } else if (c <= control::last_c0) {
            sink.execute(c);
        } else {
            sink.print(c);
        }
    }

    // An ESC that no '[' follows is shown as it is, and the byte after it
    // is read afresh.
    void escape(uint8_t c, SequenceSink& sink) {
        if (c == csi_byte::introducer) {
            begin_sequence();
            return;
        }
        state_ = State::ground;
        sink.execute(control::escape);
        ground(c, sink);
    }

    // Only the parameters given are ever read, so each is cleared as it
    // begins.
    void begin_sequence() {
        state_ = State::sequence;
        sequence_.parameters[0] = 0;
        sequence_.count = 1;
        dropped_ = false;
    }

    // A byte of a sequence other than a digit or a separator: its final
    // byte first, the rarer classes after it; no two classes share a byte.
    void sequence(uint8_t c, SequenceSink& sink) {
        if (c >= csi_byte::first_final && c <= csi_byte::last_final) {
            state_ = State::ground;
            sequence_.final = c;
            if (!dropped_) sink.dispatch(sequence_);
        } else if (c == control::escape) {
            state_ = State::escape;
        } else if (c == control::cancel || c == control::substitute) {
            state_ = State::ground;
        } else if (c <= control::last_c0) {
            sink.execute(c);  // a control character inside a sequence still acts
        } else if (c >= csi_byte::first_private_marker && c <= csi_byte::last_private_marker) {
            dropped_ = true;  // a private marker
        } else if (c >= csi_byte::first_intermediate && c <= csi_byte::last_intermediate) {
            dropped_ = true;
        } else if (c == control::del) {
            // ignored inside a sequence
        } else {
            dropped_ = true;  // ':' and the bytes of no class end nothing; the sequence is void
            if (c > control::del) {
                state_ = State::ground;
                sink.print(c);
            }
        }
    }

    void add_digit(uint8_t c) {
        if (sequence_.count > max_parameters) return;
        uint16_t& value = sequence_.parameters[sequence_.count - 1];
        unsigned next = value * 10u + unsigned(c - '0');
        value = next > max_parameter_value ? max_parameter_value : uint16_t(next);
    }

    void next_parameter() {
        if (sequence_.count < max_parameters) sequence_.parameters[sequence_.count] = 0;
        if (sequence_.count <= max_parameters) ++sequence_.count;
    }

    State state_ = State::ground;
    ControlSequence sequence_{};
    bool dropped_ = false;
};

struct Position {
    int row, column;  // 0-based
};

// Number of parameters that count: those beyond the table are dropped.
int parameters_given(const ControlSequence& s) {
    return s.count > max_parameters ? max_parameters : s.count;
}

uint16_t parameter(const ControlSequence& s, int index) {
    return index < parameters_given(s) ? s.parameters[index] : 0;
}

// A missing or zero count or coordinate means 1.
int at_least_one(uint16_t value) { return value == 0 ? 1 : value; }

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Draws what the parser finds, through int 10h.
class AnsiInterpreter final : public SequenceSink {
  public:
    void reset() {
        foreground_ = default_foreground;
        background_ = default_background;
        bold_ = blink_ = reverse_ = concealed_ = false;
        saved_ = {0, 0};
    }

    void print(uint8_t c) override {
        dos::Regs regs = request(VideoFunction::write_char_attr);
        regs.set_al(c);
        regs.set_bl(current_attribute());
        regs.cx = 1;
        dos::int86(video_interrupt, regs);
        Position at = cursor();
        if (at.column < last_column) {
            move_to({at.row, at.column + 1});
        } else {
            // End of the row: on to the next one through the teletype, so
            // the line feed scrolls as any other does.
            execute(ascii::cr);
            execute(ascii::lf);
        }
    }

    void execute(uint8_t c) override {
        dos::Regs regs = request(VideoFunction::teletype);
        regs.set_al(c);
        dos::int86(video_interrupt, regs);
    }

    void dispatch(const ControlSequence& s) override {
        switch (s.final) {
        case final_byte::cursor_position:
        case final_byte::position_hvp:
            move_to({clamp(at_least_one(parameter(s, 0)), 1, last_row + 1) - 1,
                     clamp(at_least_one(parameter(s, 1)), 1, last_column + 1) - 1});
            break;
        case final_byte::cursor_up: move_by(-at_least_one(parameter(s, 0)), 0); break;
        case final_byte::cursor_down: move_by(at_least_one(parameter(s, 0)), 0); break;
        case final_byte::cursor_forward: move_by(0, at_least_one(parameter(s, 0))); break;
        case final_byte::cursor_back: move_by(0, -at_least_one(parameter(s, 0))); break;
        case final_byte::erase_display:
            if (parameter(s, 0) == erase_whole_display) clear_screen();
            break;
        case final_byte::erase_line:
            if (parameter(s, 0) == erase_to_line_end) clear_to_line_end();
            break;
        case final_byte::select_rendition:
            for (int i = 0; i < parameters_given(s); ++i) select(s.parameters[i]);
            break;
        case final_byte::save_cursor: saved_ = cursor(); break;
        case final_byte::restore_cursor: move_to(saved_); break;
        default: break;
        }
    }

  private:
    static dos::Regs request(VideoFunction function) {
        dos::Regs regs{};
        regs.set_ah(uint8_t(function));
        regs.set_bh(display_page);
        return regs;
    }

    static Position cursor() {
        dos::Regs regs = request(VideoFunction::read_cursor);
        dos::int86(video_interrupt, regs);
        return {regs.dh(), regs.dl()};
    }

    static void move_to(Position p) {
        dos::Regs regs = request(VideoFunction::set_cursor);
        regs.set_dh(uint8_t(p.row));
        regs.set_dl(uint8_t(p.column));
        dos::int86(video_interrupt, regs);
    }

    // Cursor moves stop at the edges of the screen.
    static void move_by(int rows, int columns) {
        Position at = cursor();
        move_to({clamp(at.row + rows, 0, last_row), clamp(at.column + columns, 0, last_column)});
    }

    // ED 2J: the screen blank in the current attribute, the cursor home.
    void clear_screen() {
        dos::Regs regs = request(VideoFunction::scroll_up);
        regs.set_al(0);
        regs.set_bh(current_attribute());
        regs.set_ch(0);
        regs.set_cl(0);
        regs.set_dh(uint8_t(last_row));
        regs.set_dl(uint8_t(last_column));
        dos::int86(video_interrupt, regs);
        move_to({0, 0});
    }

    // EL: blanks from the cursor to the end of its row; the cursor stays.
    void clear_to_line_end() {
        Position at = cursor();
        dos::Regs regs = request(VideoFunction::write_char_attr);
        regs.set_al(blank);
        regs.set_bl(current_attribute());
        regs.cx = uint16_t(last_column + 1 - at.column);
        dos::int86(video_interrupt, regs);
    }

    void select(uint16_t p) {
        switch (p) {
        case rendition::reset: reset_rendition(); return;
        case rendition::bold: bold_ = true; return;
        case rendition::blink: blink_ = true; return;
        case rendition::reverse: reverse_ = true; return;
        case rendition::concealed: concealed_ = true; return;
        default: break;
        }
        if (p >= rendition::first_foreground && p <= rendition::last_foreground) {
            foreground_ = pc_colour_of_ansi[p - rendition::first_foreground];
        } else if (p >= rendition::first_background && p <= rendition::last_background) {
            background_ = pc_colour_of_ansi[p - rendition::first_background];
        }
    }

    void reset_rendition() {
        foreground_ = default_foreground;
        background_ = default_background;
        bold_ = blink_ = reverse_ = concealed_ = false;
    }

    uint8_t current_attribute() const {
        uint8_t fore = reverse_ ? background_ : foreground_;
        uint8_t back = reverse_ ? foreground_ : background_;
        uint8_t value = uint8_t(back << attribute::background_shift);
        if (concealed_) {
            value |= back;
        } else {
            value |= fore;
            if (bold_) value |= attribute::intensity;
        }
        if (blink_) value |= attribute::blink;
        return value;
    }

    uint8_t foreground_ = default_foreground;
    uint8_t background_ = default_background;
    bool bold_ = false, blink_ = false, reverse_ = false, concealed_ = false;
    Position saved_{0, 0};
};

}  // namespace

struct AnsiConsole::State {
    EscapeParser parser;
    AnsiInterpreter interpreter;
};

AnsiConsole::AnsiConsole() : state_(std::make_unique<State>()) {}
AnsiConsole::~AnsiConsole() = default;

void AnsiConsole::put(uint8_t byte) { state_->parser.feed(byte, state_->interpreter); }

void AnsiConsole::reset() {
    state_->parser.reset();
    state_->interpreter.reset();
}

}  // namespace pc
