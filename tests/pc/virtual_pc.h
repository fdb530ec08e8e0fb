// A machine on a virtual clock started at a fixed date and time, for the PC's tests.
#pragma once

#include "pc/clock.h"
#include "pc/machine.h"
#include "tests/support/start_date.h"

namespace pc_test {

struct VirtualPc {
    explicit VirtualPc(pc::LocalDateTime start = pest_test::default_start)
        : clock(start), machine({&clock}) {}
    pc::VirtualClock clock;
    pc::Machine machine;
};

}  // namespace pc_test
