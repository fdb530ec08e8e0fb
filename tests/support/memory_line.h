// A scripted caller on an in-memory line, for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "pc/clock.h"
#include "pc/waitable.h"

namespace pest_test {

// Bytes move one at a time at the set rate, each direction on its own: a byte
// the caller typed reaches the door one byte time after the one before it
// (the first at once on an idle line), and the line takes one byte of the
// door's output per byte time. Nothing arrives and nothing is taken while the
// carrier is down; nothing is taken while CTS is low or the far end holds.
class MemoryLine final : public pc::WaitableLine {
  public:
    // `clock` decides when bytes arrive at the set rate; without one they
    // arrive at once.
    explicit MemoryLine(const pc::Clock* clock = nullptr);

    // ---- The far end (the test) ----
    void send(const std::string& bytes);  // the caller types these
    const std::string& received() const;  // everything the door sent
    void clear_received();
    void set_byte_rate(unsigned bytes_per_second);  // 0 = unlimited, both ways
    void set_cts(bool on);
    void set_dsr(bool on);
    void set_carrier(bool on);  // false: drop carrier
    void set_ring(bool on);
    void set_xoff_hold(bool held);  // far end takes nothing while held
    bool dtr() const;
    bool rts() const;
    // Typed bytes that have not reached the door yet, or not been read.
    size_t pending() const { return to_door_.size(); }

    // ---- Line ----
    size_t read(uint8_t* buffer, size_t max) override;
    size_t available() override;
    size_t write(const uint8_t* data, size_t count) override;
    pc::ModemStatus modem_status() override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override;

    // ---- Waitable: bytes move on the clock ----
    std::optional<pc::Nanos> next_event(pc::Nanos now) override;

  private:
    pc::Nanos now() const;
    bool paced() const { return clock_ != nullptr && byte_rate_ != 0; }
    pc::Nanos byte_time() const;
    void update_arrivals();
    bool can_take_output() const;

    const pc::Clock* clock_;
    std::deque<uint8_t> to_door_;
    size_t arrived_ = 0;  // bytes at the head of to_door_ that have reached the door
    std::string received_;
    unsigned byte_rate_ = 0;
    pc::Nanos next_in_ = 0;   // when the next byte may arrive at the door
    pc::Nanos next_out_ = 0;  // when the line takes the next byte from the door
    bool cts_ = true, dsr_ = true, dcd_ = true, ri_ = false;
    bool xoff_hold_ = false;
    bool dtr_ = false, rts_ = false;
};

}  // namespace pest_test
