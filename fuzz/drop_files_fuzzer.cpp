// Fuzz target: each of the five drop files as found, through a whole start-up, a short visit and the hand-back of PCBOARD.SYS.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_visit.h"

namespace {

constexpr const char* drop_file_names[] = {
    "PCBOARD.SYS",
    "CALLINFO.BBS",
    "DORINFO1.DEF",
    "DOOR.SYS",
    "GENERIC.SYS",
};
constexpr size_t kind_count = sizeof(drop_file_names) / sizeof(drop_file_names[0]);
constexpr uint8_t keys_at_keyboard_bit = 0x80;

}  // namespace

// The first byte picks the kind (low bits) and where the keys are typed
// (high bit: at the PC, as for a local call); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    pest_test::BoardSetup board;
    const std::string name = drop_file_names[(data[0] & ~keys_at_keyboard_bit) % kind_count];
    board.drop_file_path = "C:\\BBS\\" + name;
    pest_fuzz::FuzzVisit visit("MARY ROE", board);
    visit.write_file("BBS\\" + name,
                     std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (data[0] & keys_at_keyboard_bit) visit.set_keys_at(pest_fuzz::KeysAt::keyboard);
    visit.steps_into_main_menu();
    visit.steps_to_quit();
    visit.run_door();
    return 0;
}
