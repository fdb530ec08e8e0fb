// A caller's line over host descriptors: bytes gathered in both directions and
// moved in few system calls, at the machine's waits and ticks.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/waitable.h"

namespace host {

class DescriptorLine : public pc::WaitableLine {
  public:
    // The far end may have this much waiting for it before the line refuses
    // more: the door's output and whatever the line adds of its own (telnet
    // answers) count alike. This much of the caller's input is read ahead.
    static constexpr size_t output_limit = 64 * 1024;
    static constexpr size_t input_limit = 4 * 1024;

    // Whether the descriptors' calls can block. A line whose calls never
    // block (a socket used with MSG_DONTWAIT, a device opened non-blocking)
    // calls them without asking poll first, and sends its output in one call.
    enum class Calls {
        may_block,
        never_block
    };

    DescriptorLine(int input_fd, int output_fd, Calls calls = Calls::may_block);

    size_t read(uint8_t* buffer, size_t max) override;
    size_t available() override;
    // Inline, so that a final kind of line whose write() hands on to this
    // one calls its own put_output() directly.
    size_t write(const uint8_t* data, size_t count) override {
        // Nothing is listening after a lost connection: bytes go nowhere, as
        // they would from a modem that has dropped its carrier.
        if (!connected_) return count;
        const size_t room = output_room();
        if (room == 0) return 0;
        return put_output(data, std::min(count, room), room);
    }
    pc::ModemStatus modem_status() override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override;

    void service() override;
    int wait_handle() const override;
    bool wants_room() const override;
    // The descriptor had nothing more at the last service and all of it has
    // been read.
    bool input_drained() const override;
    bool sends_when_serviced() const override { return true; }

    bool connected() const { return connected_; }
    // Output not yet taken by the far end.
    size_t pending_output() const { return output_.size() - output_sent_; }

  protected:
    // What the descriptor gives and takes: as read(2) and write(2).
    virtual ssize_t receive(uint8_t* buffer, size_t max);
    virtual ssize_t send(const uint8_t* data, size_t count);
    // Turns received bytes into the caller's data (and maybe answers).
    virtual void take_received(const uint8_t* bytes, size_t count);
    // Turns the door's bytes into what goes on the wire, as many as make at
    // most `room` bytes there; returns how many it took.
    virtual size_t put_output(const uint8_t* data, size_t count, size_t room);
    // The door dropped DTR.
    virtual void dtr_dropped() {}

    // The far end is gone: carrier is lost, output is dropped from now on.
    void lose_connection();
    void flush_output();
    // Waits up to `timeout_ms` for the far end to take what is pending.
    void drain(int timeout_ms);

    int input_fd() const { return input_fd_; }
    int output_fd() const { return output_fd_; }
    // The caller's data, after what the door has not read yet.
    void add_input(std::string_view data);
    // Bytes for the wire, after what the far end has not taken yet.
    void add_output(std::string_view bytes);
    // Where bytes for the wire are appended in place, after what the far end
    // has not taken yet; the caller keeps to output_room().
    std::string& outgoing() { return output_; }
    // The same as add_output for bytes that the line adds of its own: they
    // go only when all of them fit within output_limit, and are dropped
    // otherwise.
    void add_own_output(std::string_view bytes);
    size_t output_room() const { return output_limit - std::min(output_limit, pending_output()); }

  private:
    const int input_fd_;
    const int output_fd_;
    const Calls calls_;
    std::string input_;
    size_t input_read_ = 0;
    std::string output_;
    size_t output_sent_ = 0;
    bool connected_ = true;
    bool input_closed_ = false;
    // The last service stopped at the read-ahead limit, not at an empty descriptor.
    bool input_left_behind_ = false;
    bool dtr_ = false;
};

}  // namespace host
