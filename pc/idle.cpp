// Waiting: a polling program's idle runs and delays block in the host until the next event.
//
// On the real clock the wait is a ppoll() on the lines' and event sources'
// handles with the next timer tick as its time-out; on the virtual clock it
// moves time straight to the next event, so an idle minute costs microseconds.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "pc/dos.h"
#include "pc/machine_impl.h"

namespace pc {

namespace {

// How many polls in a row that found nothing make a program idle.
constexpr unsigned idle_key_checks = 8;
constexpr unsigned idle_status_polls = 32;
constexpr unsigned idle_port_reads = 256;  // the same value from the same port
// A device that keeps naming the present as its next event must not stop the
// virtual clock for good.
constexpr unsigned max_waits_without_progress = 64;

}  // namespace

void Machine::Impl::note_activity() {
    empty_key_checks = 0;
    status_polls = 0;
    repeated_port_reads = 0;
}

// Polls from inside an interrupt handler never make the machine idle: time
// would pass while the handler holds its level in service, and the ticks due
// meanwhile would be lost or run back to back without the main line.
bool Machine::Impl::idle_waits_allowed() const { return pic.isr() == 0; }

void Machine::Impl::empty_key_check() {
    if (++empty_key_checks >= idle_key_checks && idle_waits_allowed()) wait_for_event();
}

void Machine::Impl::status_poll() {
    if (++status_polls >= idle_status_polls && idle_waits_allowed()) wait_for_event();
}

void Machine::Impl::port_read_polled(uint16_t port, uint8_t value) {
    if (port != last_read_port || value != last_read_value) {
        last_read_port = port;
        last_read_value = value;
        repeated_port_reads = 0;
        return;
    }
    if (++repeated_port_reads >= idle_port_reads && idle_waits_allowed()) wait_for_event();
}

void Machine::Impl::service_devices(Nanos now) {
    if (servicing) return;
    servicing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{servicing};
    for (auto& slot : uarts)
        if (Line* line = slot.uart->line(); line && line_needs_service(line)) line->service();
    for (Line* line : fossil_lines)
        if (line_needs_service(line)) line->service();
    ready_lines.clear();
    serviced_at = now;
    for (auto& slot : uarts) slot.uart->update(now);
    if (fossil) fossil->update(now);
    for (EventSource* source : event_sources) source->service();
    for (auto& observer : observers) observer();
}

bool Machine::Impl::line_needs_service(Line* line) const {
    return line->wait_handle() < 0 ||
           std::find(ready_lines.begin(), ready_lines.end(), line) != ready_lines.end();
}

bool Machine::Impl::gather_handles() {
    poll_fds.clear();
    poll_lines.clear();
    auto add_line = [this](Line* line) {
        if (!line) return;
        int fd = line->wait_handle();
        if (fd < 0) return;
        poll_fds.push_back(pollfd{fd, short(line->wants_room() ? POLLIN | POLLOUT : POLLIN), 0});
        poll_lines.push_back(line);
    };
    for (auto& slot : uarts) add_line(slot.uart->line());
    for (Line* line : fossil_lines) add_line(line);
    for (EventSource* source : event_sources) {
        if (source->wait_handle() < 0) continue;
        poll_fds.push_back(pollfd{source->wait_handle(), POLLIN, 0});
        poll_lines.push_back(nullptr);
    }
    return !poll_fds.empty();
}

bool Machine::Impl::take_poll_results() {
    bool useful = false;
    for (size_t i = 0; i < poll_fds.size(); ++i) {
        pollfd& entry = poll_fds[i];
        if (entry.revents == 0) continue;
        if (poll_lines[i]) ready_lines.push_back(poll_lines[i]);
        if (entry.revents & (POLLIN | POLLOUT))
            useful = true;
        else
            entry.fd = -1;  // ppoll passes over it from now on
        entry.revents = 0;
    }
    return useful;
}

void Machine::Impl::service_now(Nanos now) {
    if (gather_handles()) {
        timespec no_wait{0, 0};
        if (ppoll(poll_fds.data(), poll_fds.size(), &no_wait, nullptr) > 0) take_poll_results();
    }
    service_devices(now);
}

// One ppoll on every handle the machine waits on, until `deadline` on the
// real clock. A handle that reports only a hang-up or an error is left out for
// the rest of this wait, so a dead descriptor cannot turn the wait into a spin;
// its line is still serviced, so it sees the hang-up.
void Machine::Impl::block_until(Nanos now, Nanos deadline) {
    gather_handles();
    while (now < deadline) {
        Nanos wait = deadline - now;
        timespec timeout{time_t(wait / nanos_per_second), long(wait % nanos_per_second)};
        int ready = ppoll(poll_fds.data(), poll_fds.size(), &timeout, nullptr);
        if (ready == 0) return;
        if (ready < 0) {
            if (errno == EINTR) return;
            nanosleep(&timeout, nullptr);  // nothing to wait on that works
            return;
        }
        if (take_poll_results()) return;
        now = clock->now();
    }
}

void Machine::Impl::wait_for_event(std::optional<Nanos> until) {
    entries_since_wait = 0;
    Nanos now = clock->now();
    Nanos deadline = timer.next_tick();
    if (until) deadline = std::min(deadline, *until);
    for (auto& slot : uarts)
        if (auto event = slot.uart->next_event(now)) deadline = std::min(deadline, *event);
    if (fossil)
        if (auto event = fossil->next_event(now)) deadline = std::min(deadline, *event);

    if (clock->is_virtual()) {
        if (deadline > now) {
            waits_without_progress = 0;
        } else if (++waits_without_progress > max_waits_without_progress) {
            deadline = std::max(timer.next_tick(), now + 1);
            waits_without_progress = 0;
        }
        if (time_limit && program_running && deadline >= *time_limit) {
            clock->advance_to(*time_limit);
            throw ProgramExit{time_limit_code};
        }
        clock->advance_to(deadline);
        now = clock->now();
        service_now(now);
    } else if (deadline > now) {
        block_until(now, deadline);
        now = clock->now();
        service_devices(now);
    } else {
        service_now(now);
    }
    deliver_pending(now);
}

void Machine::Impl::delay(unsigned ms) {
    Nanos end = clock->now() + Nanos(ms) * nanos_per_ms;
    deliver_pending();
    while (clock->now() < end) wait_for_event(end);
}

}  // namespace pc

void dos::delay(unsigned ms) { pc::Machine::current().impl().delay(ms); }
