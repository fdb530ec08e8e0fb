// PCBOARD.SYS: PCBoard's fixed-layout drop file in its two layouts, read and handed back.
//
// Every field is read only as far as the bytes read from the file reach: a
// field past the end reads as empty text, a zero number or an off switch.
#include "door/lifecycle/pcboard_sys.h"

#include "door/door_state.h"
#include "door/lifecycle/drop_file_text.h"
#include "pc/dos.h"

namespace {

// Loads the drop file into pcboard_record in one read, then turns its bytes into door_state fields
// through small accessors that check offsets against pcboard_record_length, so that length must be
// stored before any of them runs. One byte decides which of two field readers takes the rest, and
// both refuse a record without a first name. The handle and the raw record outlive the call, so
// pcboard_put_word can go on changing words of the record in memory.
constexpr uint16_t plausibility_first = 9;  // these 20 bytes may not all be blank
constexpr uint16_t plausibility_width = 20;
constexpr uint16_t first_name_width = 15;
constexpr uint16_t full_name_width = 25;
constexpr uint16_t full_name_words = 3;
constexpr uint16_t speed_width = 5;
constexpr uint16_t old_speed_width = 4;
constexpr uint16_t clock_width = 5;  // HH:MM
constexpr uint8_t unchanged_graphics = '7';

const uint8_t* record() { return door_state.pcboard_record; }
uint16_t length() { return door_state.pcboard_record_length; }

// Bytes of a field of `width` at `offset` that the file actually holds.
uint16_t present(uint16_t offset, uint16_t width) {
    // Tested before the subtraction, which would otherwise wrap to a large unsigned count.
    if (offset >= length()) return 0;
    uint16_t left = uint16_t(length() - offset);
    return left < width ? left : width;
}

uint8_t byte_at(uint16_t offset) { return offset < length() ? record()[offset] : 0; }

// Bit 0 of the first byte is enough for a number or a text: "-1" starts with '-' (0x2D, on), while
// " 0" starts with a space (0x20, off).
Flag switch_at(uint16_t offset) { return Flag(byte_at(offset) & 1); }

uint16_t word_at(uint16_t offset) {
    // Half a word counts as none. The low byte comes first: 2C 01 reads as 300.
    if (present(offset, 2) < 2) return 0;
    return uint16_t(record()[offset] | record()[offset + 1] << 8);
}

template <size_t N>
void text_to_space(char (&field)[N], uint16_t offset, uint16_t width) {
    copy_to_space(field, N, record() + offset, present(offset, width));
}

// Up to three words of the name field, each to its next space; a fourth is dropped.
void full_name(uint16_t offset) {
    const uint8_t* name = record() + offset;
    uint16_t end = present(offset, full_name_width);
    uint16_t at = 0;
    size_t out = 0;
    // Each byte written matches one byte consumed, so the result never exceeds full_name_width
    // plus the NUL. An empty word still adds its space: "JOHN SMITH" padded to 25 becomes "JOHN
    // SMITH" with one space after it.
    for (uint16_t word = 0; word < full_name_words; ++word) {
        if (word > 0) {
            if (at >= end) break;
            door_state.caller_name[out++] = ' ';
            ++at;  // past the space that ended the word before
        }
        while (at < end && name[at] != ' ') door_state.caller_name[out++] = char(name[at++]);
    }
    door_state.caller_name[out] = 0;
    size_t whole = 0;
    while (door_state.caller_name[whole] != 0) ++whole;
    door_state.caller_name_cut = whole != out ? 1 : 0;  // a NUL inside the name
}

void set_caller_ansi(uint8_t c) {
    door_state.caller_ansi = uint16_t(c & 1);
    // Only raises ansi_control; a clear bit leaves it as it was.
    if (door_state.caller_ansi == 1) door_state.ansi_control = 1;
}

bool first_name_present(uint16_t offset) {
    char first_name[first_name_width + 1];
    copy_to_space(
        first_name, sizeof first_name, record() + offset, present(offset, first_name_width));
    return first_name[0] != 0;
}

bool newer_fields() {
    door_state.error_corrected = switch_at(pcboard_new::error_corrected);
    uint8_t graphics = byte_at(pcboard_new::graphics);
    // '7' is 0x37, an odd value that would switch ANSI on if it were not excepted here. The
    // presence test keeps a short file from clearing caller_ansi through the 0 of byte_at.
    if (present(pcboard_new::graphics, 1) == 1 && graphics != unchanged_graphics)
        set_caller_ansi(graphics);
    text_to_space(door_state.dte_speed, pcboard_new::dte_speed, speed_width);
    text_to_space(door_state.connect_speed, pcboard_new::connect_speed, speed_width);
    door_state.user_record_number = word_at(pcboard_new::user_record);
    // Fields stored above stay in door_state even when the record is refused here.
    if (!first_name_present(pcboard_new::first_name)) return false;
    // The file holds the minutes used as a negative number: FFF6 is -10 and becomes 10.
    door_state.minutes_used_before = int16_t(-int16_t(word_at(pcboard_new::minutes_used)));
    text_to_space(door_state.logon_time, pcboard_new::logon_time, clock_width);
    door_state.time_adjustment = int16_t(word_at(pcboard_new::time_credit));
    full_name(pcboard_new::full_name);
    door_state.minutes_left_at_start = int16_t(word_at(pcboard_new::minutes_left));
    if (present(pcboard_new::node, 1) == 1) {
        // The node is a binary byte, written as one to three digits without leading zeros: 205
        // gives '2', '0', '5', and 7 gives just '7'. Without this byte node_number keeps its
        // earlier value.
        uint8_t node = record()[pcboard_new::node];
        char* text = door_state.node_number;
        if (node >= 100) *text++ = char('0' + node / 100);
        if (node >= 10) *text++ = char('0' + node / 10 % 10);
        *text++ = char('0' + node % 10);
        *text = 0;
    }
    text_to_space(door_state.event_time, pcboard_new::event_time, clock_width);
    door_state.event_active = switch_at(pcboard_new::event_active);
    door_state.event_slides = switch_at(pcboard_new::event_slides);
    uint8_t port = byte_at(pcboard_new::com_port);
    // The port is an ASCII digit; any other byte, or none, gives port 0.
    door_state.port_number = port >= '0' && port <= '9' ? uint16_t(port - '0') : 0;
    if (present(pcboard_new::caller_graphics, 1) == 1 &&
        (record()[pcboard_new::caller_graphics] & 1) != 0) {
        door_state.caller_graphics = 1;
        door_state.ansi_control = 1;
    }
    return true;
}

bool older_fields() {
    door_state.pcboard_old_format = 1;
    text_to_space(door_state.connect_speed, pcboard_old::connect_speed, old_speed_width);
    // The same capital L that is_local_call looks for. No port field is read from this layout, so
    // the speed text alone chooses between port 0 and port 1.
    if (door_state.connect_speed[0] == 'L') {
        // The field has room for "Loca" only.
        if (door_state.connect_speed[old_speed_width - 1] != 0) {
            door_state.connect_speed[old_speed_width] = 'l';
            door_state.connect_speed[old_speed_width + 1] = 0;
        }
        door_state.port_number = 0;
    } else {
        door_state.port_number = 1;
    }
    full_name(pcboard_old::full_name);
    if (!first_name_present(pcboard_old::first_name)) return false;
    uint8_t graphics = byte_at(pcboard_old::graphics);
    // A 0 here is either a stored NUL or a missing byte; both leave the ANSI settings alone.
    if (graphics != unchanged_graphics && graphics != 0) set_caller_ansi(graphics);
    door_state.user_record_number = word_at(pcboard_old::user_record);
    // All four bytes are needed, since the exponent is the last one. 00 00 61 8C is 3600 seconds
    // and gives 60 minutes.
    if (present(pcboard_old::seconds_allowed, 4) == 4)
        door_state.time_allowed =
            int16_t(int16_t(mbf_single_integer(record() + pcboard_old::seconds_allowed)) / 60);
    text_to_space(door_state.logon_time, pcboard_old::logon_time, clock_width);
    door_state.time_adjustment = int16_t(word_at(pcboard_old::time_credit));
    door_state.error_corrected = switch_at(pcboard_old::error_corrected);
    door_state.minutes_used_before = 0;
    return true;
}

}  // namespace

int32_t mbf_single_integer(const uint8_t bytes[4]) {
    int exponent = bytes[3];
    if (exponent == 0) return 0;
    bool negative = (bytes[2] & 0x80) != 0;
    // The top bit of the third byte holds the sign; the leading 1 of the mantissa is not stored,
    // so it is put back in that place.
    uint32_t mantissa = uint32_t(bytes[0] | bytes[1] << 8 | (bytes[2] | 0x80) << 16);
    // The exponent is biased by 128 and the mantissa is a 24-bit fraction, hence 128 + 24 = 152.
    // For 00 00 61 8C the exponent is 140 and the shift -12, so E10000 becomes E10, which is 3600.
    int shift = exponent - 152;
    uint32_t magnitude;
    if (shift >= 32)
        magnitude = 0;  // every bit of the mantissa lies above the 32 kept
    else if (shift >= 0)
        magnitude = uint32_t(uint64_t(mantissa) << shift);
    else if (shift > -24)
        magnitude = mantissa >> -shift;
    else
        magnitude = 0;
    // Negating as unsigned avoids signed overflow; the fraction was cut from the magnitude, so
    // negative values round toward zero.
    return int32_t(negative ? 0u - magnitude : magnitude);
}

void pcboard_put_word(uint16_t value, uint16_t offset) {
    // Both bytes must fit in the buffer. The limit is its capacity, not the length read, and
    // pcboard_record_length does not grow.
    if (offset + 1 >= pcboard_record_max) return;
    door_state.pcboard_record[offset] = uint8_t(value);
    door_state.pcboard_record[offset + 1] = uint8_t(value >> 8);
}

int read_pcboard_sys(const char* path) {
    dos::Handle handle = dos::no_handle;
    if (dos::open(path, dos::Access::read_write, dos::Share::deny_all, handle) != dos::dos_ok)
        return 1;
    // Stored before the read, because the returns of 2 below leave the file open and door_state is
    // then the only holder of the handle.
    door_state.pcboard_file = handle;
    uint16_t done = 0;
    if (dos::read(handle, door_state.pcboard_record, pcboard_record_max, done) != dos::dos_ok ||
        done == 0)
        return 2;
    door_state.pcboard_record_length = done;
    uint32_t position = 0;
    // The read moved the file position; this returns it to the start of the record.
    dos::seek(handle, 0, dos::SeekFrom::start, position);

    // These four switches are taken before the layout is known, at the same offsets for both.
    door_state.local_display = switch_at(pcboard_new::display);
    door_state.printer_on = switch_at(pcboard_new::printer);
    door_state.page_bell = switch_at(pcboard_new::page_bell);
    door_state.caller_alarm = switch_at(pcboard_new::caller_alarm);

    // Only spaces count as blank, and bytes past the end are skipped, so a file of nine bytes or
    // fewer is refused as well.
    bool blank = true;
    for (uint16_t i = 0; i < plausibility_width; ++i)
        if (plausibility_first + i < length() && record()[plausibility_first + i] != ' ')
            blank = false;
    if (blank) return 2;

    // In the newer layout the event time starts at 112, so the colon of HH:MM falls on 114.
    bool newer =
        present(pcboard_new::layout_mark, 1) == 1 && record()[pcboard_new::layout_mark] == ':';
    bool named = newer ? newer_fields() : older_fields();
    return named ? 0 : 2;
}
