// A file replaced whole: whatever the sizes of the writes, the new version holds every byte in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/safe_file.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::Scenario;

// Writes a file anew through SafeFile in pieces of chosen sizes and compares the result with the
// same pieces joined in memory. The calls go begin, then write for each piece, then finish, whose
// argument decides between the new version and the old. The sizes sit on and around the limits of
// one DOS write and of one mebibyte.
constexpr uint32_t dos_write = 65535;  // the most one DOS write moves
constexpr uint32_t mebibyte = 1 << 20;

struct WriteCase {
    const char* name;
    std::vector<uint32_t> writes;  // the sizes, in order
};

class SafeFileWrites : public ::testing::TestWithParam<WriteCase> {};

// Bytes that tell one position from its neighbours and one write from the next.
std::string piece(uint32_t size, int index) {
    std::string bytes(size, '\0');
    // Neighbouring bytes differ by 7 and the same place in the next write by 31, modulo 251, so
    // lost or shifted bytes show. With index 0, bytes 35 and 36 are 245 and 1.
    for (uint32_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + uint32_t(index) * 31) % 251);
    return bytes;
}

TEST_P(SafeFileWrites, TheNewVersionHoldsEveryWriteInOrder) {
    Scenario s;
    s.no_caller();
    s.write_file("LIST.DAT", "the old version");
    std::string expected;
    for (size_t i = 0; i < GetParam().writes.size(); ++i)
        expected += piece(GetParam().writes[i], int(i));
    bool replaced = false;
    s.run([&] {
        SafeFile file;
        bool ok = file.begin("LIST.DAT");
        // The first failed step ends the loop, and finish is still called, with the false it left.
        for (size_t i = 0; ok && i < GetParam().writes.size(); ++i) {
            std::string bytes = piece(GetParam().writes[i], int(i));
            ok = file.write(bytes.data(), uint32_t(bytes.size()));
        }
        replaced = file.finish(ok);
        return 0;
    });
    EXPECT_TRUE(replaced);
    EXPECT_EQ(s.read_file("LIST.DAT"), expected);
}

// The last case is 100 records of 426 bytes, then a write of three mebibytes and three records,
// then twice the 153 records that fit one DOS write.
const WriteCase write_cases[] = {
    {"nothing", {}},
    {"one_byte", {1}},
    {"exactly_a_dos_write", {dos_write}},
    {"a_dos_write_and_a_byte", {dos_write + 1}},
    {"pieces_that_make_a_mebibyte_exactly", {mebibyte - 100, 60, 40, 5}},
    {"a_piece_then_more_than_a_dos_write", {100, 70000, 65535, 3}},
    {"records_across_many_dos_writes", std::vector<uint32_t>(405, 426)},
    {"a_list_then_megabytes_of_records", {42600, 3 * mebibyte + 1278, 65178, 65178}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, SafeFileWrites, ::testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SafeFile, AVersionGivenUpLeavesTheOldFileAndNoScratch) {
    Scenario s;
    s.no_caller();
    s.write_file("LIST.DAT", "the old version");
    s.run([&] {
        SafeFile file;
        std::string bytes = piece(mebibyte + 10, 0);
        bool ok = file.begin("LIST.DAT") && file.write(bytes.data(), uint32_t(bytes.size()));
        // When the writes succeeded, finish gets false here, which gives up a version that was
        // complete.
        file.finish(!ok);
        // The next version holds its own bytes alone.
        SafeFile next;
        ok = next.begin("LIST.DAT") && next.write("new", 3);
        next.finish(ok);
        return 0;
    });
    EXPECT_EQ(s.read_file("LIST.DAT"), "new");
    EXPECT_FALSE(s.file_exists("PEST.$$$"));
}

}  // namespace
