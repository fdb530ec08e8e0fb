// Fuzz target: the configuration record as found, through a start-up, the password question, an addition and both bulletins.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/door_config.h"
#include "fuzz/fuzz_visit.h"

namespace {

constexpr size_t password_offset = offsetof(DoorConfig, edit_password);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pest_fuzz::FuzzVisit visit("JOHN DOE");
    visit.write_file(pest_test::config_path,
                     std::string(reinterpret_cast<const char*>(data), size));
    visit.write_list(pest_test::numbered_entries(2));
    visit.steps_into_main_menu();
    // The caller knows the password, when there is one.
    const std::string record(reinterpret_cast<const char*>(data), size);
    const std::string password =
        record.size() > password_offset
            ? record.substr(password_offset, edit_password_width).c_str()  // up to its NUL
            : "";
    visit.step(password.empty() ? "4" : "4" + password + "\r", pest_fuzz::add_edit_prompt);
    visit.steps_to_save_form("1ZED\rZULU\r\r\r\r\r\r\r\r\r\r");
    visit.step("Q", pest_fuzz::main_prompt);
    visit.steps_to_quit();
    visit.run_door();
    return 0;
}
