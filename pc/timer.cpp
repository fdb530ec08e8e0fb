// The 8253 channel 0 in its PC mode (rate generator), ticks derived from the clock.
#include "pc/timer.h"

namespace pc {

// Each tick is computed from the epoch, not by adding rounded periods, so rounding errors never
// build up. The product needs 128 bits: at divisor 65536 it would pass 63 bits after about 140,000
// ticks, some two hours.
Nanos Timer::tick_time(int64_t tick) const {
    __int128 offset = __int128(tick) * divisor_ * nanos_per_second / input_hz;
    return epoch_ + Nanos(offset);
}

Nanos Timer::period() const { return Nanos(int64_t(divisor_) * nanos_per_second / input_hz); }

bool Timer::take_due_tick(Nanos now) {
    if (now < next_tick()) return false;
    // A smaller backlog is worked off one tick per call.
    if (now - next_tick() > nanos_per_second) {
        __int128 elapsed = __int128(now - epoch_) * input_hz / nanos_per_second;
        ticks_ = int64_t(elapsed / divisor_);
    } else {
        ++ticks_;
    }
    next_tick_ = tick_time(ticks_ + 1);
    return true;
}

uint16_t Timer::current_count(Nanos now) const {
    Nanos since = now - tick_time(ticks_);
    // Keeps the remainder below from going negative.
    if (since < 0) since = 0;
    int64_t counted = int64_t(__int128(since) * input_hz / nanos_per_second) % divisor_;
    // Counts down from the divisor to 1; a full 65536 wraps to 0 in the cast.
    return uint16_t(divisor_ - uint32_t(counted));
}

void Timer::restart(Nanos now, uint32_t divisor) {
    // Restarting also moves the epoch, so ticks due but not yet taken are dropped.
    divisor_ = divisor == 0 ? boot_divisor : divisor;
    epoch_ = now;
    ticks_ = 0;
    next_tick_ = tick_time(1);
}

uint8_t Timer::read(uint16_t port, Nanos now) {
    if (port != timer_port::channel0) return 0;
    uint16_t count = latched_ ? latch_ : current_count(now);
    bool low = access_ == timer_control::access_low ||
               (access_ == timer_control::access_low_high && latch_low_next_);
    if (access_ == timer_control::access_low_high) latch_low_next_ = !latch_low_next_;
    // In low/high access the latch is held until the high byte is read, so both halves come from
    // one count: 1234h reads as 34h, then 12h.
    if (latched_ && (access_ != timer_control::access_low_high || latch_low_next_))
        latched_ = false;
    return low ? uint8_t(count) : uint8_t(count >> 8);
}

void Timer::write(uint16_t port, uint8_t value, Nanos now) {
    using namespace timer_control;
    if (port == timer_port::control) {
        if ((value & channel_mask) != 0) return;  // channels 1 and 2 are not wired here
        // Latching returns before the access mode is touched.
        if ((value & access_mask) == access_latch) {
            latch_ = current_count(now);
            latched_ = true;
            latch_low_next_ = true;
            return;
        }
        access_ = value & access_mask;
        low_byte_next_ = true;
        latch_low_next_ = true;
        return;
    }
    if (port != timer_port::channel0) return;
    switch (access_) {
    case access_low: restart(now, value); break;
    case access_high: restart(now, uint32_t(value) << 8); break;
    default:
        if (low_byte_next_) {
            // The old divisor keeps running until the high byte arrives: A9h then 04h gives 1193,
            // about 1 ms.
            pending_low_ = value;
            low_byte_next_ = false;
        } else {
            restart(now, uint32_t(pending_low_) | (uint32_t(value) << 8));
            low_byte_next_ = true;
        }
    }
}

}  // namespace pc
