// Fuzz target: the ANSI console driver on any bytes a program writes, whole or one at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

// Both runs of an input start at this same moment, so the starting time cannot make their screens
// differ.
constexpr pc::LocalDateTime start{1994, 3, 15, 14, 5, 0, 0, 2};
constexpr uint8_t dos_vector = 0x21;
constexpr uint8_t character_output = 0x02;

// Aborting makes the fuzzer treat the input as a crash and keep it.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ANSI console: %s\n", what);
    std::abort();
}

// Two chars per cell, character then attribute, row by row, so comparing the strings also catches
// a difference in colour alone. On 80 columns, row 1 would start at index 160.
struct Screen {
    std::string cells;
    int row, column;
};

Screen screen_of(const pc::Machine& machine) {
    Screen screen{{}, machine.cursor_row(), machine.cursor_column()};
    for (int row = 0; row < pc::screen_rows; ++row) {
        for (int column = 0; column < pc::screen_columns; ++column) {
            const pc::Cell& cell = machine.cell(row, column);
            screen.cells += char(cell.character);
            screen.cells += char(cell.attribute);
        }
    }
    return screen;
}

// The bytes through DOS: one write to standard output, or function 02h per byte.
Screen shown(const uint8_t* data, size_t size, bool byte_by_byte) {
    // A fresh clock and machine per call, so the second run inherits no cursor, colour or
    // half-read escape sequence from the first.
    pc::VirtualClock clock(start);
    pc::Machine machine({&clock});
    machine.run_program([&] {
        if (byte_by_byte) {
            for (size_t i = 0; i < size; ++i) {
                dos::Regs regs{};
                regs.set_ah(character_output);
                regs.set_dl(data[i]);
                dos::int86(dos_vector, regs);
            }
        } else {
            uint16_t done = 0;
            // The cast relies on the size check in LLVMFuzzerTestOneInput: 65,536 would become 0.
            // The count in done is not examined, so a short write shows only as a differing
            // screen.
            dos::write(dos::stdout_handle, data, uint16_t(size), done);
        }
        return 0;
    });
    return screen_of(machine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    const Screen whole = shown(data, size, false);
    // Checking one run is enough, since the comparisons below require the other to end at the same
    // position.
    if (whole.row < 0 || whole.row >= pc::screen_rows || whole.column < 0 ||
        whole.column >= pc::screen_columns)
        fail("the cursor left the screen");
    const Screen bytes = shown(data, size, true);
    if (whole.cells != bytes.cells) fail("one write and single characters drew different screens");
    if (whole.row != bytes.row || whole.column != bytes.column)
        fail("one write and single characters left the cursor apart");
    return 0;
}
