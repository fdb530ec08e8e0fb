// Waiting: a polling program's idle runs and delays block in the host until the next event.
//
// On the real clock the wait is a ppoll() on the waitables' handles with the
// next timer tick as its time-out; on the virtual clock it moves time straight
// to the next event, so an idle minute costs microseconds.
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

// One more poll in a run that found nothing; true once the run is long
// enough for the poll to wait.
bool lengthen(uint16_t& run, unsigned idle_length) {
    if (run < idle_length) ++run;
    return run >= idle_length;
}

}  // namespace

// Polls from inside an interrupt handler never make the machine idle: time
// would pass while the handler holds its level in service, and the ticks due
// meanwhile would be lost or run back to back without the main line.
bool Machine::Impl::idle_waits_allowed() const { return pic.isr() == 0; }

void Machine::Impl::empty_key_check() {
    note_screen_activity();
    if (lengthen(idle_runs.key_checks, idle_key_checks) && idle_waits_allowed())
        wait_for_event(std::nullopt, true);
}

void Machine::Impl::status_poll() {
    note_screen_activity();
    if (lengthen(idle_runs.status_polls, idle_status_polls) && idle_waits_allowed())
        wait_for_event();
}

void Machine::Impl::same_port_read_again() {
    note_screen_activity();
    if (lengthen(idle_runs.port_reads, idle_port_reads) && idle_waits_allowed()) wait_for_event();
}

void Machine::Impl::collect_waitables() {
    waitables.clear();
    auto add = [this](Waitable* waitable) {
        if (waitable && std::find(waitables.begin(), waitables.end(), waitable) == waitables.end())
            waitables.push_back(waitable);
    };
    for (auto& slot : uarts) add(dynamic_cast<Waitable*>(slot.uart->line()));
    for (auto& [port, line] : fossil_lines) add(dynamic_cast<Waitable*>(line));
    for (Waitable* waitable : added_waitables) add(waitable);
}

void Machine::Impl::service_devices(Nanos now) {
    if (servicing) return;
    servicing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{servicing};
    for (Waitable* waitable : waitables)
        if (needs_service(waitable)) waitable->service();
    ready_waitables.clear();
    serviced_at = now;
    for (auto& slot : uarts) {
        slot.uart->update(now);
        uart_changed(slot);
    }
    if (fossil) fossil->update(now);
    for (auto& observer : observers) observer();
}

bool Machine::Impl::needs_service(Waitable* waitable) const {
    return waitable->wait_handle() < 0 ||
           std::find(ready_waitables.begin(), ready_waitables.end(), waitable) !=
               ready_waitables.end();
}

bool Machine::Impl::gather_handles() {
    poll_fds.clear();
    poll_waitables.clear();
    for (Waitable* waitable : waitables) {
        int fd = waitable->wait_handle();
        if (fd < 0) continue;
        short events = waitable->wants_room() ? POLLIN | POLLOUT : POLLIN;
        poll_fds.push_back(pollfd{fd, events, 0});
        poll_waitables.push_back(waitable);
    }
    return !poll_fds.empty();
}

bool Machine::Impl::take_poll_results() {
    bool useful = false;
    for (size_t i = 0; i < poll_fds.size(); ++i) {
        pollfd& entry = poll_fds[i];
        if (entry.revents == 0) continue;
        ready_waitables.push_back(poll_waitables[i]);
        if (entry.revents & (POLLIN | POLLOUT))
            useful = true;
        else
            entry.fd = -1;  // ppoll passes over it from now on
        entry.revents = 0;
    }
    return useful;
}

bool Machine::Impl::catch_up_transmitters() {
    bool moved = false;
    for (auto& slot : uarts) {
        if (slot.uart->catch_up_transmitter()) {
            moved = true;
            uart_changed(slot);
        }
    }
    return moved;
}

void Machine::Impl::send_held_output() {
    constexpr int max_rounds = 4096;  // a whole transmit queue, a byte a round
    for (int round = 0; round < max_rounds && catch_up_transmitters() && interrupt_flag; ++round)
        deliver_pending(entry_time());
}

void Machine::Impl::service_now(Nanos now) {
    catch_up_transmitters();
    if (gather_handles()) {
        timespec no_wait{0, 0};
        if (ppoll(poll_fds.data(), poll_fds.size(), &no_wait, nullptr) > 0) take_poll_results();
    }
    service_devices(now);
}

void Machine::Impl::look_at_line(Line* line) {
    auto* waitable = dynamic_cast<Waitable*>(line);
    if (waitable == nullptr) return;
    if (int fd = waitable->wait_handle(); fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) return;
    }
    waitable->service();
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

std::optional<Nanos> Machine::Impl::next_event(Nanos now) {
    std::optional<Nanos> next;
    auto consider = [&next](std::optional<Nanos> event) {
        if (event && (!next || *event < *next)) next = event;
    };
    for (Waitable* waitable : waitables) consider(waitable->next_event(now));
    for (auto& slot : uarts) consider(slot.uart->next_event(now));
    return next;
}

void Machine::Impl::wait_for_event(std::optional<Nanos> until, bool for_key) {
    entries_since_wait = 0;
    send_held_output();
    for (Waitable* waitable : waitables) waitable->before_wait();
    Nanos now = clock->now();
    // A program waiting for a key with nothing else due sleeps through
    // several ticks; input, a hang-up or a sysop key still end the wait.
    Nanos deadline = for_key && !until ? timer.tick_after(ticks_per_idle_wake) : timer.next_tick();
    if (until) deadline = std::min(deadline, *until);
    if (auto event = next_event(now)) deadline = std::min(deadline, *event);
    const bool sleeps_through_ticks = deadline > timer.next_tick();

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
        if (sleeps_through_ticks) owed_ticks_until = now;
        service_now(now);
    } else if (deadline > now) {
        block_until(now, deadline);
        now = clock->now();
        entry_time_read = now;
        if (sleeps_through_ticks) owed_ticks_until = now;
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

void dos::delay(unsigned ms) { pc::Machine::current_impl().delay(ms); }
