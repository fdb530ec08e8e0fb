// The 8253 programmable interval timer, channel 0, whose output is IRQ0.
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace pc {

namespace timer_port {
constexpr uint16_t channel0 = 0x40;
constexpr uint16_t channel1 = 0x41;
constexpr uint16_t channel2 = 0x42;
constexpr uint16_t control = 0x43;
}  // namespace timer_port

namespace timer_control {
constexpr uint8_t channel_mask = 0xC0;  // bits 6-7
constexpr uint8_t access_mask = 0x30;   // bits 4-5
constexpr uint8_t access_latch = 0x00;
constexpr uint8_t access_low = 0x10;
constexpr uint8_t access_high = 0x20;
constexpr uint8_t access_low_high = 0x30;
}  // namespace timer_control

class Timer {
  public:
    static constexpr uint32_t input_hz = 1'193'182;
    static constexpr uint32_t boot_divisor = 65'536;  // a reload value of 0

    explicit Timer(Nanos start) : epoch_(start), next_tick_(tick_time(1)) {}

    // When channel 0's output next rises. Kept ready: the machine asks at
    // every entry point.
    Nanos next_tick() const { return next_tick_; }
    // When the output rises the `n`th time from now (1: the next tick).
    Nanos tick_after(int64_t n) const { return tick_time(ticks_ + n); }
    // Takes the next due tick, if its time has come. Falls back to the
    // present when more than a second behind, as lost ticks are on a PC.
    bool take_due_tick(Nanos now);

    uint8_t read(uint16_t port, Nanos now);
    void write(uint16_t port, uint8_t value, Nanos now);

    uint32_t divisor() const { return divisor_; }
    Nanos period() const;

  private:
    Nanos tick_time(int64_t tick) const;
    uint16_t current_count(Nanos now) const;
    void restart(Nanos now, uint32_t divisor);

    Nanos epoch_;
    int64_t ticks_ = 0;  // ticks taken since epoch_
    uint32_t divisor_ = boot_divisor;
    Nanos next_tick_;
    uint8_t access_ = timer_control::access_low_high;
    bool low_byte_next_ = true;  // low/high access: which byte comes next
    uint8_t pending_low_ = 0;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool latch_low_next_ = true;
};

}  // namespace pc
