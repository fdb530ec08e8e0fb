// Bounded field copies and the record numbers callers type.
#include <gtest/gtest.h>

#include <cstring>

#include "app/pest_record.h"
#include "app/record_number.h"

namespace {

// Checks the limits of three helpers: copy_field and field_length keep one byte of a field's width
// for the NUL, and read_record_number holds what it reads within the signed 16-bit range.
TEST(CopyField, CutsToTheWidthLessOneAndEndsWithNul) {
    // The extra byte stands guard: it is set to x and must still be x after the copy.
    char field[first_name_width + 1];
    std::memset(field, 'x', sizeof field);
    copy_field(field, first_name_width, "ABCDEFGHIJKLMN");
    EXPECT_STREQ(field, "ABCDEFGHIJK");
    EXPECT_EQ(field[first_name_width], 'x');  // nothing past the field
}

TEST(FieldLength, StopsAtTheWidthWithoutNul) {
    char field[bbs_id_width];
    std::memset(field, 'B', sizeof field);
    EXPECT_EQ(field_length(field, bbs_id_width), bbs_id_width - 1);
    EXPECT_EQ(field_length("N/A", bbs_id_width), 3);
}

struct NumberCase {
    const char* line;
    int expected;
};

TEST(ReadRecordNumber, ReadsLeadingDecimalNumber) {
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, and no digits give 0.
    const NumberCase cases[] = {
        {"", 0},
        {"3", 3},
        {"  12", 12},
        {"2A", 2},
        {"3X", 3},
        {"-2", -2},
        {"+7", 7},
        {"Q", 0},
        {" Q", 0},
        {"0", 0},
        {"99999999999", 32767},
        {"-99999999999", -32768},
        {"4 5", 4},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(read_record_number(c.line), c.expected) << '"' << c.line << '"';
    }
}

}  // namespace
