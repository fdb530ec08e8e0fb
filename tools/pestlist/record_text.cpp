// A record's fields as text of today: UTF-8 for files and terminals, checked as the door's fields hold them.
#include "tools/pestlist/record_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "door/console/control_bytes.h"
#include "host/cp437.h"

namespace pestlist {

namespace {

// Moves the fields of a pest record between their stored code page 437 bytes and UTF-8, finding
// each by its offset and width in pest_record_fields. Text comes in through set_field_utf8, which
// decodes, converts and checks it before it writes anything, so a refused value leaves the record
// as it was. It goes out by way of field_bytes, which both field_utf8 and field_for_terminal
// convert from. new_record fills its defaults through the same setter.
constexpr uint8_t first_non_ascii = 0x80;
constexpr const char* none_given = "N/A";
constexpr char unshown_character = '?';  // at a terminal without UTF-8

// Strict UTF-8: nullopt for anything that is no character.
std::optional<std::u32string> decode_utf8(const std::string& text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t lead = uint8_t(text[i]);
        // The leading one bits give the length; a stray continuation byte (80h to BFh) or a lead
        // from F8h up gives 0 and is refused.
        int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
        if (length == 0 || i + size_t(length) > text.size()) return std::nullopt;
        // The mask keeps the lead's payload bits: for C3 A9 the length is 2, C3h & 1Fh is 3, and
        // the loop makes 3 << 6 | 29h, which is E9h.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            uint8_t next = uint8_t(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, such as C0 80 for zero, along with surrogates and codes past the
        // Unicode range.
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        out += code;
        i += size_t(length);
    }
    return out;
}

bool two_digits(const std::string& text, size_t at, int low, int high) {
    if (!std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
        return false;
    int value = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return value >= low && value <= high;
}

bool is_entry_date(const std::string& text) {
    // The size test must come first, since two_digits reads two characters without a bounds check.
    return text.size() == 8 && text[2] == '/' && text[5] == '/' && two_digits(text, 0, 1, 12) &&
           two_digits(text, 3, 1, 31) && two_digits(text, 6, 0, 99);
}

char* field_of(PestRecord& record, const PestRecordField& field) {
    return reinterpret_cast<char*>(&record) + field.offset;
}

const char* field_of(const PestRecord& record, const PestRecordField& field) {
    return reinterpret_cast<const char*>(&record) + field.offset;
}

}  // namespace

const PestRecordField* find_record_field(const std::string& name) {
    for (const PestRecordField& field : pest_record_fields) {
        if (name == field.name) return &field;
    }
    return nullptr;
}

std::string field_bytes(const PestRecord& record, const PestRecordField& field) {
    const char* text = field_of(record, field);
    return std::string(text, size_t(field_length(text, field.width)));
}

std::string field_utf8(const PestRecord& record, const PestRecordField& field) {
    std::string out;
    for (char c : field_bytes(record, field)) {
        uint8_t byte = uint8_t(c);
        if (byte < first_non_ascii) {
            out += c;
        } else {
            host::append_utf8(host::cp437_to_unicode(byte), out);
        }
    }
    return out;
}

std::string set_field_utf8(PestRecord& record, const PestRecordField& field,
                           const std::string& value) {
    std::optional<std::u32string> characters = decode_utf8(value);
    if (!characters) return "is not UTF-8 text";
    std::string bytes;
    for (char32_t c : *characters) {
        std::optional<uint8_t> byte = host::unicode_to_cp437(c);
        // A NUL would end the field early for field_bytes, so it is refused too.
        if (c == 0 || !byte) return "has a character that code page 437 lacks";
        bytes += char(*byte);
    }
    // Counted after conversion, one byte a character, less one for the NUL: a width of 12 takes
    // eleven é, though they are 22 bytes of UTF-8.
    if (bytes.size() > size_t(field.width - 1))
        return "holds at most " + std::to_string(field.width - 1) + " characters";
    if (std::strcmp(field.name, "entry_date") == 0 && !is_entry_date(bytes))
        return "is a date as MM/DD/YY";
    char* target = field_of(record, field);
    // Clearing the full width removes the tail of a longer old value and leaves a NUL after the
    // new one.
    std::memset(target, 0, size_t(field.width));
    std::memcpy(target, bytes.data(), bytes.size());
    return "";
}

PestRecord new_record() {
    PestRecord record{};
    // The lookup is dereferenced unchecked, so each name here must stay in pest_record_fields.
    for (const char* name : {"alias", "data_phone", "home_phone", "dl_number", "bbs_id"})
        set_field_utf8(record, *find_record_field(name), none_given);
    set_field_utf8(record, *find_record_field("entry_date"), today_text());
    return record;
}

std::string field_for_terminal(const PestRecord& record, const PestRecordField& field, bool utf8) {
    std::string out;
    for (char c : field_bytes(record, field)) {
        uint8_t byte = uint8_t(c);
        // Tested first, so that a control byte reaches the terminal only as the placeholder;
        // field_utf8 passes those below 80h through unchanged.
        if (is_control_byte(byte)) {
            out += control_placeholder;
        } else if (byte < first_non_ascii) {
            out += c;
        } else if (utf8) {
            host::append_utf8(host::cp437_to_unicode(byte), out);
        } else {
            out += unshown_character;
        }
    }
    return out;
}

std::string today_text() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Eight characters and the NUL, in the form is_entry_date accepts.
    char text[9];
    std::strftime(text, sizeof text, "%m/%d/%y", &local);
    return text;
}

}  // namespace pestlist
