// A scripted caller on an in-memory line, for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "pc/clock.h"
#include "pc/line.h"

namespace pc {

class MemoryLine final : public Line {
public:
    // `clock` decides when bytes arrive at the set rate; without one they
    // arrive at once.
    explicit MemoryLine(const Clock* clock = nullptr);

    // ---- The far end (the test) ----
    void send(const std::string& bytes);           // the caller types these
    const std::string& received() const;           // everything the door sent
    void clear_received();
    void set_byte_rate(unsigned bytes_per_second);  // 0 = unlimited, both ways
    void set_cts(bool on);
    void set_dsr(bool on);
    void set_carrier(bool on);                      // false: drop carrier
    void set_xoff_hold(bool held);                  // far end takes nothing while held
    bool dtr() const;
    bool rts() const;

    // ---- Line ----
    size_t read(uint8_t* buffer, size_t max) override;
    size_t available() override;
    size_t write(const uint8_t* data, size_t count) override;
    ModemStatus modem_status() override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override;
    std::optional<Nanos> next_event(Nanos now) override;

private:
    const Clock* clock_;
    std::deque<uint8_t> to_door_;
    std::string received_;
    unsigned byte_rate_ = 0;
    Nanos next_in_ = 0;   // when the next byte may arrive at the door
    Nanos next_out_ = 0;  // when the line takes the next byte from the door
    bool cts_ = true, dsr_ = true, dcd_ = true;
    bool xoff_hold_ = false;
    bool dtr_ = false, rts_ = false;
};

}  // namespace pc
