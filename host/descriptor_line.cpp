// A caller's line over host descriptors, gathered into few system calls.
#include "host/descriptor_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace host {

DescriptorLine::DescriptorLine(int input_fd, int output_fd, Calls calls)
    : input_fd_(input_fd), output_fd_(output_fd), calls_(calls) {
    // Room for a full queue, taken once: a screen going out does not grow it
    // step by step.
    output_.reserve(output_limit);
}

size_t DescriptorLine::read(uint8_t* buffer, size_t max) {
    size_t count = std::min(max, input_.size() - input_read_);
    std::memcpy(buffer, input_.data() + input_read_, count);
    input_read_ += count;
    if (input_read_ == input_.size()) {
        input_.clear();
        input_read_ = 0;
    }
    return count;
}

size_t DescriptorLine::available() { return input_.size() - input_read_; }

pc::ModemStatus DescriptorLine::modem_status() {
    return {.cts = connected_, .dsr = connected_, .dcd = connected_, .ri = false};
}

void DescriptorLine::set_dtr(bool on) {
    bool dropped = dtr_ && !on;
    dtr_ = on;
    if (dropped) dtr_dropped();
}

void DescriptorLine::set_rts(bool) {}

ssize_t DescriptorLine::receive(uint8_t* buffer, size_t max) {
    return ::read(input_fd_, buffer, max);
}

ssize_t DescriptorLine::send(const uint8_t* data, size_t count) {
    return ::write(output_fd_, data, count);
}

void DescriptorLine::take_received(const uint8_t* bytes, size_t count) {
    add_input({reinterpret_cast<const char*>(bytes), count});
}

size_t DescriptorLine::put_output(const uint8_t* data, size_t count, size_t room) {
    count = std::min(count, room);
    add_output({reinterpret_cast<const char*>(data), count});
    return count;
}

void DescriptorLine::add_input(std::string_view data) { input_ += data; }

void DescriptorLine::add_output(std::string_view bytes) { output_ += bytes; }

// A caller who takes nothing and keeps asking must not make the line grow.
void DescriptorLine::add_own_output(std::string_view bytes) {
    if (connected_ && bytes.size() <= output_room()) add_output(bytes);
}

void DescriptorLine::lose_connection() {
    connected_ = false;
    input_closed_ = true;
    output_.clear();
    output_sent_ = 0;
}

namespace {

// Descriptors may be shared with the board that started us, so they stay
// blocking; poll says when a call will not block.
short ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    if (::poll(&entry, 1, 0) <= 0) return 0;
    return entry.revents;
}

}  // namespace

void DescriptorLine::flush_output() {
    while (connected_ && pending_output() > 0) {
        size_t chunk = pending_output();
        if (calls_ == Calls::may_block) {
            short events = ready(output_fd_, POLLOUT);
            if (events & (POLLERR | POLLNVAL)) {
                lose_connection();
                return;
            }
            if (!(events & POLLOUT)) break;
            // A pipe with room takes this much without blocking.
            chunk = std::min<size_t>(chunk, PIPE_BUF);
        }
        ssize_t sent = send(reinterpret_cast<const uint8_t*>(output_.data()) + output_sent_, chunk);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            lose_connection();  // EPIPE, ECONNRESET, EIO: the far end is gone
            return;
        }
        output_sent_ += size_t(sent);
    }
    // What went out is dropped, at the latest once it is as much as the
    // limit, so that a caller who always lags behind costs no more memory.
    if (output_sent_ == output_.size() || output_sent_ >= output_limit) {
        output_.erase(0, output_sent_);
        output_sent_ = 0;
    }
}

void DescriptorLine::drain(int timeout_ms) {
    constexpr int step_ms = 10;
    for (int waited = 0; connected_ && pending_output() > 0 && waited < timeout_ms;
         waited += step_ms) {
        flush_output();
        if (pending_output() == 0) break;
        pollfd entry{output_fd_, POLLOUT, 0};
        ::poll(&entry, 1, step_ms);
    }
}

void DescriptorLine::service() {
    if (!input_closed_) {
        uint8_t buffer[input_limit];
        while (available() < input_limit) {
            if (calls_ == Calls::may_block) {
                short events = ready(input_fd_, POLLIN);
                if (events & POLLNVAL) {
                    lose_connection();
                    break;
                }
                if (!(events & (POLLIN | POLLHUP | POLLERR))) break;
            }
            size_t wanted = input_limit - available();
            ssize_t got = receive(buffer, wanted);
            if (got > 0) {
                take_received(buffer, size_t(got));
                // Less than asked for: that was all there is for now.
                if (size_t(got) < wanted) break;
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            // End of input, or an error that will not clear: the caller is
            // gone. What the door sent before may still reach the far end.
            flush_output();
            lose_connection();
            break;
        }
        input_left_behind_ = !input_closed_ && available() >= input_limit;
    }
    flush_output();
}

// The machine waits on one handle per line, for input and, while output
// is pending, for room. Where output has a descriptor of its own (stdio on
// pipes), that one is watched until the output is out.
int DescriptorLine::wait_handle() const {
    if (wants_room() && output_fd_ != input_fd_) return output_fd_;
    if (input_closed_ || input_.size() - input_read_ >= input_limit) return -1;
    return input_fd_;
}

bool DescriptorLine::input_drained() const {
    return !input_left_behind_ && input_read_ == input_.size();
}

bool DescriptorLine::wants_room() const { return connected_ && pending_output() > 0; }

}  // namespace host
