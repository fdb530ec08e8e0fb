// The escape sequences that a caller's terminal sends for cursor and function keys, swallowed whole.
#include "door/console/caller_keys.h"

#include "pc/dos.h"

namespace {

constexpr uint8_t escape = 0x1B;
constexpr uint8_t control_sequence_introducer = '[';  // ESC [ : CSI
constexpr uint8_t single_shift_three = 'O';           // ESC O : SS3
constexpr uint8_t first_parameter = 0x20;             // intermediate and parameter bytes
constexpr uint8_t last_parameter = 0x3F;
constexpr uint8_t first_final = 0x40;
constexpr uint8_t last_final = 0x7E;

// The bytes of one sequence follow each other within this many hundredths
// of a second; a terminal sends a key's sequence at once.
constexpr uint32_t sequence_gap_hundredths = 15;
// No key's sequence has more parameter bytes than this.
constexpr uint8_t max_parameter_bytes = 16;

enum class Sequence : uint8_t {
    none,
    escape,        // ESC seen
    csi,           // ESC [
    ss3,           // ESC O
    linux_console  // ESC [ [ : the Linux console's F1 to F5, one more byte
};

struct CallerSequence {
    Sequence state = Sequence::none;
    uint8_t parameter_bytes = 0;
    uint32_t last_byte_time = 0;  // hundredths of a second since midnight
};

PROGRAM_DATA constinit CallerSequence sequence{};

uint32_t hundredths_of_day() {
    dos::Time t = dos::get_time();
    return ((uint32_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

bool is_final(uint8_t b) { return b >= first_final && b <= last_final; }
bool is_parameter(uint8_t b) { return b >= first_parameter && b <= last_parameter; }

// A parameter or final byte of CSI or SS3; anything else ends the sequence
// and counts as typed.
bool take_sequence_body(uint8_t b, bool csi_opening) {
    if (csi_opening && b == control_sequence_introducer) {
        sequence.state = Sequence::linux_console;
        return true;
    }
    if (is_final(b)) {
        sequence.state = Sequence::none;
        return true;
    }
    if (is_parameter(b)) {
        if (++sequence.parameter_bytes > max_parameter_bytes) sequence.state = Sequence::none;
        return true;
    }
    sequence.state = Sequence::none;
    return false;
}

}  // namespace

bool caller_sequence_byte(uint8_t b) {
    uint32_t now = hundredths_of_day();
    // Midnight sets the time back to 0: a gap then reads as long.
    if (sequence.state != Sequence::none &&
        (now < sequence.last_byte_time || now - sequence.last_byte_time > sequence_gap_hundredths))
        sequence.state = Sequence::none;
    sequence.last_byte_time = now;

    switch (sequence.state) {
    case Sequence::none: break;
    case Sequence::escape:
        if (b == control_sequence_introducer) {
            sequence.state = Sequence::csi;
            sequence.parameter_bytes = 0;
            return true;
        }
        if (b == single_shift_three) {
            sequence.state = Sequence::ss3;
            sequence.parameter_bytes = 0;
            return true;
        }
        sequence.state = Sequence::none;
        break;  // the ESC was alone; this byte is looked at afresh
    case Sequence::csi: return take_sequence_body(b, sequence.parameter_bytes == 0);
    case Sequence::ss3: return take_sequence_body(b, false);
    case Sequence::linux_console: sequence.state = Sequence::none; return true;
    }
    if (b != escape) return false;
    sequence.state = Sequence::escape;
    return true;
}
