// The list at the sysop's shell: one record a line under a header, or one record field by field.
#pragma once

#include <string>
#include <vector>

#include "app/pest_record.h"

namespace pestlist {

// Whether the terminal's locale takes UTF-8.
bool locale_is_utf8();

// The header and one line for each of `numbers` (from 1) of the list, as the
// plain bulletin's columns: number, name, date, phones, BBS ID.
std::string list_table(const std::vector<PestRecord>& list, const std::vector<int>& numbers,
                       bool utf8);

// Every field of record n, one "name: value" a line.
std::string record_page(const PestRecord& record, int n, bool utf8);

// The numbers of the records that hold `text`, letters in either case, in
// their names, alias, phones, download number, BBS ID or comments.
std::vector<int> find_records(const std::vector<PestRecord>& list, const std::string& text);

// "LAST, FIRST" as the door's tables show it.
std::string record_name_text(const PestRecord& record, bool utf8);

}  // namespace pestlist
