// Putting the list in order of last name, data phone or entry date.
#pragma once

enum class SortKey {
    last_name,
    data_phone,
    entry_date
};
enum class SortDirection {
    ascending,
    descending
};

// Exchange sort of the records in use. Names and phones compare as bytes;
// entry dates compare by calendar date (two-digit years 69-99 are 19xx,
// 00-68 are 20xx). Equal keys are never exchanged.
void sort_records(SortKey key, SortDirection direction);

// The calendar order of an MM/DD/YY text as one number (yyyymmdd); a text
// that is not such a date gives 0 and sorts first.
long entry_date_order(const char* entry_date);
