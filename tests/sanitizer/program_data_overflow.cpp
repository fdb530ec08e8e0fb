// A write one byte past a door global, which the sanitizer build must report.
//
// Run as `program_data_overflow inside` it writes the global's last byte in
// two runs of the loader and ends normally: the loader's copy of the whole
// section, red zones included, does not trip the sanitizer. Run with
// `past-end` it writes the byte after the global and must not get far.
#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace {

constexpr pc::LocalDateTime start{1994, 3, 15, 14, 5, 0, 0, 2};

// Volatile, so that neither the compiler's warnings nor the undefined
// behaviour checks can see where the write goes: only the address
// sanitizer's guards are left to catch it.
volatile size_t offset_to_write = 0;
char* volatile global_start = nullptr;

int write_one_byte() {
    global_start = reinterpret_cast<char*>(&app_state);
    global_start[offset_to_write] = 'X';
    return app_state.record_count == 0 ? 0 : 1;  // the loader gave a fresh list
}

}  // namespace

int main(int argc, char** argv) {
    const bool past_end = argc == 2 && std::strcmp(argv[1], "past-end") == 0;
    const bool inside = argc == 2 && std::strcmp(argv[1], "inside") == 0;
    if (!past_end && !inside) {
        std::fprintf(stderr, "usage: program_data_overflow inside|past-end\n");
        return 2;
    }
    pc::VirtualClock clock(start);
    pc::Machine machine({&clock});
    offset_to_write = sizeof(AppState) - 1;
    for (int run = 0; run < 2; ++run) {
        if (machine.run_program(write_one_byte) != 0) return 1;
        app_state.record_count = 7;  // changed between runs: the next run must not see it
    }
    if (inside) {
        std::puts("in bounds: no report");
        return 0;
    }
    offset_to_write = sizeof(AppState);
    machine.run_program(write_one_byte);
    std::puts("the write past the end went unreported");
    return 0;
}
