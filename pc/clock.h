// Time for the machine: the host's clock, or a virtual one for tests.
#pragma once

#include <cstdint>

namespace pc {

using Nanos = int64_t;  // nanoseconds on the clock's own monotonic scale

constexpr Nanos nanos_per_ms = 1'000'000;
constexpr Nanos nanos_per_second = 1'000'000'000;

struct LocalDateTime {
    int year, month, day;      // 1980.., 1-12, 1-31
    int hour, minute, second;  // 0-23, 0-59, 0-59
    int hundredths;            // 0-99
    int day_of_week;           // 0 = Sunday
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Nanos now() const = 0;
    virtual LocalDateTime local_time() const = 0;
    // True when time moves only as the machine waits.
    virtual bool is_virtual() const = 0;
    // Moves a virtual clock forward to `when`; the real clock ignores it.
    virtual void advance_to(Nanos when) = 0;
};

// The host's monotonic clock and local date and time.
class RealClock final : public Clock {
  public:
    Nanos now() const override;
    LocalDateTime local_time() const override;
    bool is_virtual() const override { return false; }
    void advance_to(Nanos) override {}
};

// Starts at any date and time and advances only when told.
class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(LocalDateTime start);
    Nanos now() const override { return now_; }
    LocalDateTime local_time() const override;
    bool is_virtual() const override { return true; }
    void advance_to(Nanos when) override;

  private:
    LocalDateTime start_;
    Nanos now_ = 0;
};

}  // namespace pc
