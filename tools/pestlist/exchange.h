// Lists that travel between boards: CSV (RFC 4180) and JSON in UTF-8, every field of every record.
#pragma once

#include <string>
#include <vector>

#include "app/pest_record.h"

namespace pestlist {

enum class Format {
    csv,
    json
};

// The records in list order; `bbs_id`, when not empty, stands in for "N/A".
std::string export_records(const std::vector<PestRecord>& records, Format format,
                           const std::string& bbs_id);

// A file's records; on a malformed file, `error` names the line or record
// at fault and the list is empty. Fields left out take what the door's Add
// screen gives a skipped field ("N/A", today's date, empty).
std::vector<PestRecord> import_records(const std::string& text, Format format, std::string& error);

// JSON when the file's first character that is no blank opens an array.
Format guess_format(const std::string& text);

}  // namespace pestlist
