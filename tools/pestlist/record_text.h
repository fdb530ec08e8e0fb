// A record's fields as text of today: UTF-8 for files and terminals, checked as the door's fields hold them.
#pragma once

#include <string>

#include "app/pest_record.h"

namespace pestlist {

const PestRecordField* find_record_field(const std::string& name);

// The field's bytes, code page 437, up to its NUL.
std::string field_bytes(const PestRecord& record, const PestRecordField& field);

// The field's text in UTF-8: every byte as itself below 80h, as its
// code page 437 character above, so that a record goes out and back whole.
std::string field_utf8(const PestRecord& record, const PestRecordField& field);

// Sets the field from UTF-8 text. Empty when it fits; otherwise why not,
// for a message after the field's name ("holds at most 11 characters").
std::string set_field_utf8(PestRecord& record, const PestRecordField& field,
                           const std::string& value);

// A record as the door's Add screen leaves what the caller skipped: "N/A"
// in the alias, phones, download number and BBS ID, today's date.
PestRecord new_record();

// The field for a terminal: control bytes shown as the door shows them,
// and code page 437 as UTF-8 where the terminal takes it, else as '?'.
std::string field_for_terminal(const PestRecord& record, const PestRecordField& field, bool utf8);

// "MM/DD/YY" of today, by the local clock.
std::string today_text();

}  // namespace pestlist
