// What the audit's scenarios share beside the usual visit: a file that can never be written.
#pragma once

#include <filesystem>
#include <string>

#include "door_visit.h"

namespace pest_test {

// A folder where the door would write the file `dos_name` on drive C:, so
// that replacing it fails.
inline void block_file(Scenario& visit, const std::string& dos_name) {
    std::filesystem::create_directory(visit.drive_c() / dos_name);
}

}  // namespace pest_test
