// Fuzz target: random keys of a caller and the sysop through whole visits on the virtual clock; a door still running long after the carrier dropped is a hang.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_visit.h"

namespace {

// Bytes that stand for something other than a caller's key.
constexpr uint8_t pause_byte = 0xFF;  // the next byte: how long, in quarter seconds
constexpr uint8_t sysop_byte = 0xFE;  // the next byte: which of sysop_keys
constexpr pc::Nanos pause_unit = 250 * pc::nanos_per_ms;

// The sysop's function and Alt keys, and a few plain ones.
constexpr uint16_t sysop_keys[] = {
    pest_test::key::f1,        pest_test::key::f2,    pest_test::key::f3,     pest_test::key::f4,
    pest_test::key::f5,        pest_test::key::f6,    pest_test::key::f7,     pest_test::key::f8,
    pest_test::key::f9,        pest_test::key::f10,   pest_test::key::alt_c,  pest_test::key::alt_d,
    pest_test::key::alt_h,     pest_test::key::alt_j, pest_test::key::alt_n,  pest_test::key::alt_x,
    pest_test::key::home,      pest_test::key::up,    pest_test::key::down,   pest_test::key::left,
    pest_test::key::right,     pest_test::key::end,   pest_test::key::escape, pest_test::key::enter,
    pest_test::key::backspace,
};
constexpr size_t sysop_key_count = sizeof(sysop_keys) / sizeof(sysop_keys[0]);

}  // namespace

// The first byte picks the caller (odd: the sysop, who may change every
// record); the rest are keys, pauses and the sysop's keys.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    pest_fuzz::FuzzVisit visit(data[0] & 1 ? "JOHN DOE" : "MARY ROE");
    visit.write_list(pest_test::numbered_entries(4, "MARY ROE"));
    for (size_t i = 1; i < size; ++i) {
        const bool has_next = i + 1 < size;
        if (data[i] == pause_byte && has_next) {
            visit.pause(pause_unit * data[++i]);
        } else if (data[i] == sysop_byte && has_next) {
            visit.sysop_key(sysop_keys[data[++i] % sysop_key_count]);
        } else {
            visit.caller_key(data[i]);
        }
    }
    visit.run_door();
    return 0;
}
