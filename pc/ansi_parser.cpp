// The ANSI console driver's byte parser: the bytes that do more than move it along.
#include "pc/ansi_parser.h"

namespace pc {

namespace {

namespace control {
constexpr uint8_t cancel = 0x18;      // CAN: abandons a sequence
constexpr uint8_t substitute = 0x1A;  // SUB: abandons a sequence
constexpr uint8_t last_c0 = 0x1F;
constexpr uint8_t del = 0x7F;
}  // namespace control

// Byte classes of a control sequence besides its digits and separators.
namespace csi_byte {
constexpr uint8_t first_intermediate = 0x20;
constexpr uint8_t last_intermediate = 0x2F;
constexpr uint8_t first_private_marker = 0x3C;  // < = > ?
constexpr uint8_t last_private_marker = 0x3F;
constexpr uint8_t first_final = 0x40;
constexpr uint8_t last_final = 0x7E;
}  // namespace csi_byte

}  // namespace

// A sequence's final byte is what comes here most.
void EscapeParser::act_on(uint8_t c, SequenceSink& sink) {
    if (state_ == State::sequence) {
        sequence(c, sink);
    } else if (state_ == State::escape) {
        escape(c, sink);
    } else {
        ground(c, sink);
    }
}

void EscapeParser::ground(uint8_t c, SequenceSink& sink) {
    if (c == ascii::esc) {
        state_ = State::escape;
    } else if (c <= control::last_c0) {
        sink.execute(c);
    } else {
        sink.print(c);
    }
}

// An ESC that no '[' follows is shown as it is, and the byte after it is
// read afresh.
void EscapeParser::escape(uint8_t c, SequenceSink& sink) {
    if (c == introducer) {
        begin_sequence();
        return;
    }
    state_ = State::ground;
    sink.execute(ascii::esc);
    ground(c, sink);
}

// A byte of a sequence other than a digit or a separator: its final byte
// first, the rarer classes after it; no two classes share a byte.
void EscapeParser::sequence(uint8_t c, SequenceSink& sink) {
    if (c >= csi_byte::first_final && c <= csi_byte::last_final) {
        state_ = State::ground;
        if (dropped_) return;
        end_parameter();
        sequence_.count = kept_;
        sequence_.final = c;
        sink.dispatch(sequence_);
    } else if (c == ascii::esc) {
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

}  // namespace pc
