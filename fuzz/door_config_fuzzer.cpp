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
    visit.step("", "> to continue");
    visit.step(" ", "Pest List Command? > ");
    // The caller knows the password, when there is one.
    const std::string record(reinterpret_cast<const char*>(data), size);
    const std::string password =
        record.size() > password_offset
            ? record.substr(password_offset, edit_password_width).c_str()  // up to its NUL
            : "";
    visit.step(password.empty() ? "4" : "4" + password + "\r", "Add/Edit Command? > ");
    visit.step("1", "");
    visit.step("ZED\rZULU\r\r\r\r\r\r\r\r\r\r", "Save Record? (Y/n) >  ");
    visit.step("Y\r", "Add/Edit Command? > ");
    visit.step("Q", "Pest List Command? > ");
    visit.step("Q", "Quit to BBS? (Y/n) > ");
    visit.step("\r", "returning to");
    visit.run_door();
    return 0;
}
