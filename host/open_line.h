// Opens the caller's line that a setting names.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "host/settings.h"
#include "pc/waitable.h"

namespace host {

// A listening line waits here for its caller, telling `notices` where.
// nullptr with `error` set (naming the setting `name`) when it cannot open.
std::unique_ptr<pc::WaitableLine> open_line(const std::string& name, const LineSetting& setting,
                                            std::string& error, std::FILE* notices = stderr);

}  // namespace host
