// Putting the list in order of last name, data phone or entry date.
#include "app/sorting.h"

#include "app/app_state.h"
#include "pc/dos.h"

namespace {

// Orders the records of app_state in place. sort_records compares pairs through compare_keys,
// which picks a text or a date comparison by key, and swaps those out of order through this one
// shared slot. The seen_records entries move in step, so both arrays keep matching indexes.
PROGRAM_DATA constinit PestRecord exchange_slot{};

// Bytes compare unsigned, so 0x80 and above sort after ASCII. The scan ends at a shared terminator
// or at width, so a completely filled field needs no terminator.
int compare_texts(const char* a, const char* b, int width) {
    for (int i = 0; i < width; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
        if (x == '\0') {
            return 0;
        }
    }
    return 0;
}

int two_digits(const char* text) {
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
        return -1;
    }
    return (text[0] - '0') * 10 + (text[1] - '0');
}

int compare_numbers(long a, long b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compare_keys(const PestRecord& a, const PestRecord& b, SortKey key) {
    switch (key) {
    case SortKey::last_name: return compare_texts(a.last_name, b.last_name, last_name_width);
    case SortKey::data_phone: return compare_texts(a.data_phone, b.data_phone, phone_width);
    case SortKey::entry_date:
        return compare_numbers(entry_date_order(a.entry_date), entry_date_order(b.entry_date));
    }
    return 0;
}

void exchange(PestRecord& a, PestRecord& b) {
    exchange_slot = a;
    a = b;
    b = exchange_slot;
}

}  // namespace

long entry_date_order(const char* entry_date) {
    // Each step reads on only if the one before it succeeded, so a short text is not read past its
    // terminator: "12" stops at entry_date[2], and the -1 carries through to year.
    int month = two_digits(entry_date);
    int day = month < 0 || entry_date[2] != '/' ? -1 : two_digits(entry_date + 3);
    int year = day < 0 || entry_date[5] != '/' ? -1 : two_digits(entry_date + 6);
    if (year < 0) {
        return 0;
    }
    long full_year = year >= 69 ? 1900 + year : 2000 + year;
    // 11/29/91 gives 19910000 + 1100 + 29 = 19911129.
    return full_year * 10000L + month * 100L + day;
}

void sort_records(SortKey key, SortDirection direction) {
    int n = app_state.record_count;
    for (int i = 0; i + 1 < n; ++i) {
        // After this pass slot i holds its final record, and later passes leave it alone.
        for (int j = i + 1; j < n; ++j) {
            int order = compare_keys(app_state.records[i], app_state.records[j], key);
            bool out_of_order = direction == SortDirection::ascending ? order > 0 : order < 0;
            if (out_of_order) {
                exchange(app_state.records[i], app_state.records[j]);
                exchange(app_state.seen_records[i], app_state.seen_records[j]);
            }
        }
    }
    app_state.own_order = 1;
}
