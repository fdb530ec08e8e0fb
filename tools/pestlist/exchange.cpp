// Lists that travel between boards: CSV (RFC 4180) and JSON in UTF-8, every field of every record.
#include "tools/pestlist/exchange.h"

#include <nlohmann/json.hpp>

#include <set>

#include "tools/pestlist/record_text.h"

namespace pestlist {

namespace {

// Turns records into CSV or JSON text and back. Export walks the field table in order, so both
// formats carry the same fields and values. Import parses the text, matches its field names to the
// table, and fills a new record field by field. The first fault stops an import, is described in
// `error`, and leaves an empty list. `error` must be empty on entry, since a non-empty one is
// taken as failure at the end.
constexpr const char* crlf = "\r\n";
constexpr const char* none_given = "N/A";
constexpr int json_indent = 2;

std::string exported_field(const PestRecord& record, const PestRecordField& field,
                           const std::string& bbs_id) {
    std::string value = field_utf8(record, field);
    // An empty bbs_id turns the replacement off. Otherwise only a value of exactly N/A in this one
    // field gives way to it; a record that names its board keeps that name.
    if (!bbs_id.empty() && std::string(field.name) == "bbs_id" && value == none_given)
        return bbs_id;
    return value;
}

// RFC 4180: a field with a comma, a quote or a line break is quoted, its
// quotes doubled.
std::string csv_field(const std::string& value) {
    // A value such as A,B becomes "A,B" in quotes, and 5" becomes "5""" with the inner quote
    // doubled. Blanks alone need no quotes, as read_csv keeps them.
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string export_csv(const std::vector<PestRecord>& records, const std::string& bbs_id) {
    std::string out;
    for (const PestRecordField& field : pest_record_fields) {
        // Only the first element shares the table's address, so the row gets no leading comma.
        // This relies on `field` being a reference; a copy would have an address of its own.
        if (&field != pest_record_fields) out += ',';
        out += field.name;
    }
    out += crlf;
    for (const PestRecord& record : records) {
        for (const PestRecordField& field : pest_record_fields) {
            if (&field != pest_record_fields) out += ',';
            out += csv_field(exported_field(record, field, bbs_id));
        }
        out += crlf;
    }
    return out;
}

std::string export_json(const std::vector<PestRecord>& records, const std::string& bbs_id) {
    // The ordered type keeps the fields in table order; the plain json type would sort them by
    // name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PestRecord& record : records) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        for (const PestRecordField& field : pest_record_fields)
            entry[field.name] = exported_field(record, field, bbs_id);
        list.push_back(entry);
    }
    // dump throws on a string that is not valid UTF-8, so the values must already be converted.
    return list.dump(json_indent) + "\n";
}

// One record of a CSV file, and the line it begins on.
struct CsvRow {
    std::vector<std::string> fields;
    int line = 0;
};

// RFC 4180, with lines ending in CR LF or LF alone. False with `error` at
// the first fault.
bool read_csv(const std::string& text, std::vector<CsvRow>& rows, std::string& error) {
    int line = 1;
    size_t i = 0;
    // A final line break adds no row. An empty line does: it gives one empty field, which
    // import_csv then refuses, because a header has at least two names.
    while (i < text.size()) {
        CsvRow row;
        row.line = line;
        std::string field;
        for (;;) {
            if (i < text.size() && text[i] == '"') {
                // Kept apart from `line`, which grows over line breaks inside the quotes, so the
                // message points to the opening quote.
                const int opened = line;
                for (++i;; ++i) {
                    if (i >= text.size()) {
                        error = "line " + std::to_string(opened) + ": a quoted field is not closed";
                        return false;
                    }
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            // Stands on the second quote of the pair; the loop's own step then
                            // passes it. Thus a""b inside quotes reads as a"b.
                            ++i;
                            continue;
                        }
                        // break skips the loop's step, so the closing quote is passed here.
                        ++i;
                        break;
                    }
                    // The break stays part of the value but still counts, so later rows report
                    // their true line.
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
                if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    error = "line " + std::to_string(line) + ": text after a closing quote";
                    return false;
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"') {
                        error = "line " + std::to_string(line) +
                                ": a quote inside a field that is not quoted";
                        return false;
                    }
                    field += text[i++];
                }
            }
            row.fields.push_back(field);
            field.clear();
            if (i < text.size() && text[i] == ',') {
                // Going round again even at the end of the text gives a trailing comma its empty
                // last field: "a," has two fields.
                ++i;
                continue;
            }
            break;
        }
        // Here i is at a CR, an LF or the end. A CR must be followed by LF or by the end of the
        // text.
        if (i < text.size() && text[i] == '\r') ++i;
        if (i < text.size()) {
            if (text[i] != '\n') {
                error = "line " + std::to_string(line) +
                        ": a carriage return inside a field that is not quoted";
                return false;
            }
            ++i;
        }
        ++line;
        rows.push_back(row);
    }
    return true;
}

// The fields named by the file, in its order; false with `error` for a name
// that is no field, one given twice, or no first and last name.
bool read_header(const std::vector<std::string>& names, std::vector<const PestRecordField*>& fields,
                 std::string& error) {
    // `fields` is appended to, so it must come in empty. Its order becomes that of the values in
    // each CSV row.
    std::set<std::string> seen;
    for (const std::string& name : names) {
        const PestRecordField* field = find_record_field(name);
        if (field == nullptr) {
            error = "no field named \"" + name + "\"";
            return false;
        }
        if (!seen.insert(name).second) {
            error = "the field " + name + " is named twice";
            return false;
        }
        fields.push_back(field);
    }
    for (const char* needed : {"first_name", "last_name"}) {
        if (!seen.contains(needed)) {
            error = "no " + std::string(needed) + " field";
            return false;
        }
    }
    return true;
}

bool set_imported(PestRecord& record, const PestRecordField& field, const std::string& value,
                  const std::string& where, std::string& error) {
    std::string why = set_field_utf8(record, field, value);
    if (!why.empty()) error = where + ": " + field.name + " " + why;
    return why.empty();
}

std::vector<PestRecord> import_csv(const std::string& text, std::string& error) {
    std::vector<CsvRow> rows;
    if (!read_csv(text, rows, error)) return {};
    if (rows.empty()) {
        error = "line 1: no header naming the fields";
        return {};
    }
    std::vector<const PestRecordField*> fields;
    if (!read_header(rows[0].fields, fields, error)) {
        error = "line 1: " + error;
        return {};
    }
    std::vector<PestRecord> records;
    for (size_t r = 1; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        const std::string where = "line " + std::to_string(row.line);
        // The loop below indexes the row by the header's positions, so a shorter row would be read
        // past its end.
        if (row.fields.size() != fields.size()) {
            error = where + ": " + std::to_string(row.fields.size()) +
                    " fields, the header names " + std::to_string(fields.size());
            return {};
        }
        // Fields the header does not name keep the values of a new record.
        PestRecord record = new_record();
        for (size_t f = 0; f < fields.size(); ++f) {
            if (!set_imported(record, *fields[f], row.fields[f], where, error)) return {};
        }
        records.push_back(record);
    }
    return records;
}

std::vector<PestRecord> import_json(const std::string& text, std::string& error) {
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        error = std::string("not JSON: ") + e.what();
        return {};
    }
    if (!list.is_array()) {
        error = "not a JSON array of records";
        return {};
    }
    std::vector<PestRecord> records;
    for (size_t r = 0; r < list.size(); ++r) {
        const std::string where = "record " + std::to_string(r + 1);
        const nlohmann::json& entry = list[r];
        if (!entry.is_object()) {
            error = where + ": not an object";
            return {};
        }
        std::vector<std::string> names;
        // The parser has already merged repeated keys into one and sorts them by name, so the
        // order in the file plays no part here.
        for (const auto& [name, value] : entry.items()) names.push_back(name);
        std::vector<const PestRecordField*> fields;
        if (!read_header(names, fields, error)) {
            error = where + ": " + error;
            return {};
        }
        PestRecord record = new_record();
        for (const PestRecordField* field : fields) {
            // On a const object the key must exist; these fields were looked up from this entry's
            // own keys.
            const nlohmann::json& value = entry[field->name];
            // Numbers, null and nested values are refused, as get<std::string>() would throw on
            // them.
            if (!value.is_string()) {
                error = where + ": " + field->name + " is not a string";
                return {};
            }
            if (!set_imported(record, *field, value.get<std::string>(), where, error)) return {};
        }
        records.push_back(record);
    }
    return records;
}

}  // namespace

std::string export_records(const std::vector<PestRecord>& records, Format format,
                           const std::string& bbs_id) {
    return format == Format::csv ? export_csv(records, bbs_id) : export_json(records, bbs_id);
}

std::vector<PestRecord> import_records(const std::string& text, Format format, std::string& error) {
    std::vector<PestRecord> records =
        format == Format::csv ? import_csv(text, error) : import_json(text, error);
    // An empty list alone is no sign of failure: a CSV with only a header, or the JSON text [],
    // gives one with `error` empty. Callers must look at `error`.
    if (!error.empty()) records.clear();
    return records;
}

Format guess_format(const std::string& text) {
    // Only a leading [ after blanks means JSON. Empty text, and a lone object starting with {,
    // count as CSV, where the reader reports the fault.
    size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '[' ? Format::json : Format::csv;
}

}  // namespace pestlist
