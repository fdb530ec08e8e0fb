// Reading a record number typed by the caller.
#include "app/record_number.h"

namespace {
constexpr long number_limit = 32767;
}

int read_record_number(const char* line) {
    int i = 0;
    while (line[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (line[i] == '+' || line[i] == '-') {
        negative = line[i] == '-';
        ++i;
    }
    long value = 0;
    while (line[i] >= '0' && line[i] <= '9') {
        value = value * 10 + (line[i] - '0');
        // Clamping after each digit keeps value at 32768 or less before the next multiplication,
        // so a long run of digits cannot overflow: 40000 becomes 32768 here and returns 32767, or
        // -32768 after a minus.
        if (value > number_limit) {
            value = number_limit + 1;
        }
        ++i;
    }
    if (negative) {
        return int(value > number_limit ? -number_limit - 1 : -value);
    }
    return int(value > number_limit ? number_limit : value);
}
