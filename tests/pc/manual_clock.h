// A clock that the test moves by hand, for devices tested without a machine.
#pragma once

#include "pc/clock.h"

namespace pc {

class ManualClock final : public Clock {
public:
    Nanos now() const override { return now_; }
    LocalDateTime local_time() const override { return {1991, 11, 29, 12, 0, 0, 0, 5}; }
    bool is_virtual() const override { return true; }
    void advance_to(Nanos when) override { now_ = when > now_ ? when : now_; }
    void advance_by(Nanos span) { now_ += span; }

private:
    Nanos now_ = 0;
};

}  // namespace pc
