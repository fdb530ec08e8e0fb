// A machine on a virtual clock started at a fixed date and time, for the PC's tests.
#pragma once

#include "pc/clock.h"
#include "pc/machine.h"

namespace pc_test {

constexpr pc::LocalDateTime test_start{2026, 12, 22, 15, 30, 0, 0, 2};  // a Tuesday

struct VirtualPc {
    explicit VirtualPc(pc::LocalDateTime start = test_start) : clock(start), machine({&clock}) {}
    pc::VirtualClock clock;
    pc::Machine machine;
};

}  // namespace pc_test
