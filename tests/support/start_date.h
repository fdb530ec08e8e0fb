// The date and time at which a test's virtual clock starts unless the test needs its own.
#pragma once

#include "pc/clock.h"

namespace pest_test {

// A Tuesday afternoon, in the years the door was made for.
constexpr pc::LocalDateTime default_start{1994, 3, 15, 14, 5, 0, 0, 2};

}  // namespace pest_test
