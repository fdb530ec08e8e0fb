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

void add_line_handle(std::vector<pollfd>& fds, Line* line) {
    if (!line) return;
    int fd = line->wait_handle();
    if (fd < 0) return;
    short events = POLLIN;
    if (line->wants_room()) events = short(events | POLLOUT);
    fds.push_back(pollfd{fd, events, 0});
}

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

void Machine::Impl::service_devices() {
    if (servicing) return;
    servicing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{servicing};
    Nanos now = clock->now();
    for (auto& slot : uarts) slot.uart->service(now);
    if (fossil) fossil->service(now);
    for (EventSource* source : event_sources) source->service();
    for (auto& observer : observers) observer();
}

// One ppoll on every handle the machine waits on, until `deadline` on the
// real clock. A handle that reports only a hang-up or an error is left out for
// the rest of this wait, so a dead descriptor cannot turn the wait into a spin.
void Machine::Impl::block_until(Nanos deadline) {
    std::vector<pollfd> fds;
    for (auto& slot : uarts) add_line_handle(fds, slot.uart->line());
    for (Line* line : fossil_lines) add_line_handle(fds, line);
    for (EventSource* source : event_sources)
        if (source->wait_handle() >= 0) fds.push_back(pollfd{source->wait_handle(), POLLIN, 0});
    for (;;) {
        Nanos wait = deadline - clock->now();
        if (wait <= 0) return;
        timespec timeout{time_t(wait / nanos_per_second), long(wait % nanos_per_second)};
        int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
        if (ready == 0) return;
        if (ready < 0) {
            if (errno == EINTR) return;
            nanosleep(&timeout, nullptr);  // nothing to wait on that works
            return;
        }
        bool useful = false;
        for (const pollfd& fd : fds)
            if (fd.revents & (POLLIN | POLLOUT)) useful = true;
        if (useful) return;
        std::erase_if(fds, [](const pollfd& fd) { return fd.revents != 0; });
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
    } else if (deadline > now) {
        block_until(deadline);
    }
    service_devices();
    deliver_pending();
}

void Machine::Impl::delay(unsigned ms) {
    Nanos end = clock->now() + Nanos(ms) * nanos_per_ms;
    deliver_pending();
    while (clock->now() < end) wait_for_event(end);
}

}  // namespace pc

void dos::delay(unsigned ms) { pc::Machine::current().impl().delay(ms); }
