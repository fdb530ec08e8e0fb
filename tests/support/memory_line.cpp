// The scripted caller: a far end that types, listens and plays with the modem lines.
#include "tests/support/memory_line.h"

#include <algorithm>

namespace pest_test {

using pc::Clock;
using pc::ModemStatus;
using pc::Nanos;
using pc::nanos_per_second;

// Carries bytes between the test and the door through two buffers, paced by the clock if there is
// one and a rate is set. Typed bytes queue in to_door_, of which the first arrived_ may be read;
// output taken from the door collects in received_. No timer runs: calls that depend on arrivals
// first bring them up to the present, and next_event() says when to look again.
MemoryLine::MemoryLine(const Clock* clock) : clock_(clock) {}

Nanos MemoryLine::now() const { return clock_ != nullptr ? clock_->now() : 0; }

// Divides by the rate, so call it only when paced().
Nanos MemoryLine::byte_time() const { return nanos_per_second / byte_rate_; }

void MemoryLine::update_arrivals() {
    if (!dcd_) return;
    if (!paced()) {
        arrived_ = to_door_.size();
        return;
    }
    const Nanos t = now();
    // The due time moves on from the last due time and not from now, so late polling loses
    // nothing: at 1 ms a byte, due at 5 and polled at 7, three bytes arrive and the next is due at
    // 8.
    while (arrived_ < to_door_.size() && next_in_ <= t) {
        ++arrived_;
        next_in_ += byte_time();
    }
}

void MemoryLine::send(const std::string& bytes) {
    update_arrivals();
    if (arrived_ == to_door_.size())
        next_in_ = std::max(next_in_, now());  // an idle line starts at once
    to_door_.insert(to_door_.end(), bytes.begin(), bytes.end());
    update_arrivals();
}

const std::string& MemoryLine::received() const { return received_; }
void MemoryLine::clear_received() { received_.clear(); }

void MemoryLine::set_byte_rate(unsigned bytes_per_second) {
    // Time up to now is settled at the old rate before the new one applies.
    update_arrivals();
    byte_rate_ = bytes_per_second;
    next_in_ = std::max(next_in_, now());
    next_out_ = std::max(next_out_, now());
    update_arrivals();
}

void MemoryLine::set_cts(bool on) { cts_ = on; }
void MemoryLine::set_dsr(bool on) { dsr_ = on; }
void MemoryLine::set_ring(bool on) { ri_ = on; }
void MemoryLine::set_xoff_hold(bool held) { xoff_hold_ = held; }

void MemoryLine::set_carrier(bool on) {
    update_arrivals();
    // Without this, the time spent without carrier would count as byte times and release a burst.
    if (on && !dcd_) next_in_ = std::max(next_in_, now());
    dcd_ = on;
    update_arrivals();
}

bool MemoryLine::dtr() const { return dtr_; }
bool MemoryLine::rts() const { return rts_; }

size_t MemoryLine::read(uint8_t* buffer, size_t max) {
    update_arrivals();
    // Bytes typed but not yet arrived stay in the queue.
    const size_t n = std::min(max, arrived_);
    std::copy_n(to_door_.begin(), n, buffer);
    to_door_.erase(to_door_.begin(), to_door_.begin() + static_cast<std::ptrdiff_t>(n));
    arrived_ -= n;
    return n;
}

size_t MemoryLine::available() {
    update_arrivals();
    return arrived_;
}

bool MemoryLine::can_take_output() const { return dcd_ && cts_ && !xoff_hold_; }

size_t MemoryLine::write(const uint8_t* data, size_t count) {
    if (!can_take_output()) return 0;
    size_t taken = count;
    if (paced()) {
        const Nanos t = now();
        // Idle time earns no credit: next_out_ is raised to now, so a paced call takes one byte at
        // most and the door has to offer the rest again.
        next_out_ = std::max(next_out_, t);
        taken = 0;
        while (taken < count && next_out_ <= t) {
            ++taken;
            next_out_ += byte_time();
        }
    }
    received_.append(reinterpret_cast<const char*>(data), taken);
    return taken;
}

ModemStatus MemoryLine::modem_status() { return {cts_, dsr_, dcd_, ri_}; }

void MemoryLine::set_dtr(bool on) { dtr_ = on; }
void MemoryLine::set_rts(bool on) { rts_ = on; }

// Gives only times after `now`, the earlier of the two directions, and nothing when unpaced, since
// then no byte waits for the clock.
std::optional<Nanos> MemoryLine::next_event(Nanos now) {
    if (!paced()) return std::nullopt;
    update_arrivals();
    std::optional<Nanos> next;
    if (dcd_ && arrived_ < to_door_.size() && next_in_ > now) next = next_in_;
    if (can_take_output() && next_out_ > now) next = next ? std::min(*next, next_out_) : next_out_;
    return next;
}

}  // namespace pest_test
