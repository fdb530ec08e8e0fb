// Bounded copies into the fixed-width text fields of records and configuration.
#include "app/pest_record.h"

void copy_field(char* field, int width, const char* text) {
    int n = 0;
    while (n < width - 1 && text[n] != '\0') {
        field[n] = text[n];
        ++n;
    }
    field[n] = '\0';
}

int field_length(const char* field, int width) {
    int n = 0;
    while (n < width - 1 && field[n] != '\0') {
        ++n;
    }
    return n;
}
