// The list at the sysop's shell: one record a line under a header, or one record field by field.
#include "tools/pestlist/terminal_table.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tools/pestlist/record_text.h"

namespace pestlist {

namespace {

// Lays out pest records as plain text for a terminal and searches them. find_records returns
// record numbers counted from 1, the form list_table takes to print one row for each, while
// record_page prints a single record in full. What is shown comes from field_for_terminal, with
// the utf8 flag handed down from the caller, and widths are counted in characters so that columns
// line up in either encoding.
constexpr size_t name_columns = 24;

// Characters, not bytes, of UTF-8 text.
size_t characters(const std::string& text) {
    return size_t(std::count_if(
        text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, size_t width) {
    size_t n = characters(text);
    // The comparison guards the subtraction, which would wrap in size_t; longer text is returned
    // whole, not cut.
    return n >= width ? text : text + std::string(width - n, ' ');
}

std::string text_of(const PestRecord& record, const char* name, bool utf8) {
    return field_for_terminal(record, *find_record_field(name), utf8);
}

std::string lowered(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

constexpr const char* searched_fields[] = {
    "first_name",
    "last_name",
    "alias",
    "data_phone",
    "home_phone",
    "dl_number",
    "bbs_id",
    "comment_1",
    "comment_2",
    "comment_3",
    "comment_4",
};

}  // namespace

bool locale_is_utf8() {
    // nl_langinfo answers for the locale now in force, so the program must have called setlocale
    // before this to see the user's own.
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::string record_name_text(const PestRecord& record, bool utf8) {
    std::string name =
        text_of(record, "last_name", utf8) + ", " + text_of(record, "first_name", utf8);
    // Cut to the door's 24 characters, never inside a UTF-8 character.
    size_t kept = 0, bytes = 0;
    while (bytes < name.size() && kept < name_columns) {
        // Steps over a lead byte and then its continuation bytes, so a two-byte é moves bytes by 2
        // but kept by 1.
        ++bytes;
        while (bytes < name.size() && (uint8_t(name[bytes]) & 0xC0) == 0x80) ++bytes;
        ++kept;
    }
    return name.substr(0, bytes);
}

std::string list_table(const std::vector<PestRecord>& list, const std::vector<int>& numbers,
                       bool utf8) {
    std::string out =
        "No.  Name                      Date      Data phone    Home phone    BBS ID\n";
    for (int n : numbers) {
        // Number 1 is list[0], so each number must lie from 1 to list.size().
        const PestRecord& record = list[size_t(n - 1)];
        char number[8];
        std::snprintf(number, sizeof number, "%3d", n);
        out += std::string(number) + "  " + padded(record_name_text(record, utf8), name_columns) +
               "  " + padded(text_of(record, "entry_date", utf8), 8) + "  " +
               padded(text_of(record, "data_phone", utf8), 12) + "  " +
               padded(text_of(record, "home_phone", utf8), 12) + "  " +
               text_of(record, "bbs_id", utf8);
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
    }
    return out;
}

std::string record_page(const PestRecord& record, int n, bool utf8) {
    std::string out = "record: " + std::to_string(n) + "\n";
    for (const PestRecordField& field : pest_record_fields)
        out += std::string(field.name) + ": " + field_for_terminal(record, field, utf8) + "\n";
    return out;
}

std::vector<int> find_records(const std::vector<PestRecord>& list, const std::string& text) {
    const std::string wanted = lowered(text);
    std::vector<int> found;
    for (size_t i = 0; i < list.size(); ++i) {
        bool holds = false;
        for (const char* name : searched_fields) {
            // Compares in UTF-8 whatever the terminal takes, so a '?' shown for a character is not
            // what gets searched. A match must lie within one field, and empty text matches every
            // record.
            holds = holds || lowered(field_utf8(list[i], *find_record_field(name))).find(wanted) !=
                                 std::string::npos;
        }
        if (holds) found.push_back(int(i + 1));
    }
    return found;
}

}  // namespace pestlist
