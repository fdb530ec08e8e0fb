// The ANSI console driver's byte parser: characters, control characters and
// control sequences (ESC [ parameters intermediates final).
#pragma once

#include <cstdint>

#include "pc/video_bios.h"

namespace pc {

constexpr int max_ansi_parameters = 16;  // those beyond are read and dropped
constexpr uint16_t max_ansi_parameter_value = 9999;

struct ControlSequence {
    uint16_t parameters[max_ansi_parameters];
    int count;  // parameters kept, at least one: an empty list is one 0
    uint8_t final;

    // A parameter not given is 0.
    uint16_t parameter(int index) const { return index < count ? parameters[index] : 0; }
};

// What the parser finds, for the interpreter.
class SequenceSink {
  public:
    virtual void print(uint8_t c) = 0;
    virtual void execute(uint8_t c) = 0;  // a control character
    virtual void dispatch(const ControlSequence& sequence) = 0;

  protected:
    ~SequenceSink() = default;
};

// Sequences with a private marker or an intermediate byte are read to their
// end and dropped, as ANSI.SYS knows none of them.
class EscapeParser {
  public:
    void feed(uint8_t c, SequenceSink& sink) {
        if (!advance(c)) act_on(c, sink);
    }

    // Takes a byte that only moves the parser along: an ESC, its '[', the
    // digits and separators of a sequence, which are most of what a program
    // sends in colour sequences. False for any other byte, which act_on()
    // then takes.
    bool advance(uint8_t c) {
        if (state_ == State::sequence) [[likely]] {
            const uint8_t digit = uint8_t(c - '0');
            if (digit <= 9) {
                add_digit(digit);
                return true;
            }
            if (c != separator) return false;
            end_parameter();
            return true;
        }
        if (state_ == State::escape) {
            if (c != introducer) return false;
            begin_sequence();
            return true;
        }
        if (c != ascii::esc) return false;
        state_ = State::escape;
        return true;
    }

    [[gnu::noinline]] void act_on(uint8_t c, SequenceSink& sink);

    void reset() { state_ = State::ground; }

  private:
    static constexpr uint8_t introducer = '[';
    static constexpr uint8_t separator = ';';

    enum class State : uint8_t {
        ground,
        escape,
        sequence
    };

    void ground(uint8_t c, SequenceSink& sink);
    [[gnu::noinline]] void escape(uint8_t c, SequenceSink& sink);
    [[gnu::noinline]] void sequence(uint8_t c, SequenceSink& sink);

    // Only the parameters ended are ever read, so none is cleared here.
    void begin_sequence() {
        state_ = State::sequence;
        dropped_ = false;
        kept_ = 0;
        value_ = 0;
    }

    void add_digit(uint8_t digit) {
        unsigned next = value_ * 10u + digit;
        value_ = next > max_ansi_parameter_value ? max_ansi_parameter_value : uint16_t(next);
    }

    // The parameter read so far is kept while there is room for it.
    void end_parameter() {
        if (kept_ < max_ansi_parameters) sequence_.parameters[kept_++] = value_;
        value_ = 0;
    }

    State state_ = State::ground;
    bool dropped_ = false;  // the sequence is void: read on to its end
    uint8_t kept_ = 0;      // parameters ended and kept
    uint16_t value_ = 0;    // the parameter being read
    ControlSequence sequence_{};
};

}  // namespace pc
