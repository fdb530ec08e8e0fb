// The drain of the transmitter: waits that watch the carrier and CTS.
#include "door/serial/transmit_drain.h"

#include "door/console/door_input.h"  // hook: the drain's key poll
#include "door/door_state.h"
#include "door/serial/clock_tick.h"
#include "door/serial/serial.h"
#include "door/serial/uart_driver.h"

namespace {

bool cts_high() { return (uart_sample_modem_status() & modem_status::cts) != 0; }

bool all_sent() { return tx_queue.count == 0 && uart_transmitter_empty(); }

enum class StallEnd {
    aborted,
    sent,
    timed_out,
    out_of_time
};

PROGRAM_DATA constinit uint16_t drain_began_at = 0;

// The drain has used up drain_tick_limit.
bool out_of_time() {
    return door_state.drain_tick_limit != 0 &&
           uint16_t(clock_tick.ticks_counted - drain_began_at) >= door_state.drain_tick_limit;
}

// One stall period: up to drain_steps waits of 55 ms, the keyboards polled
// after each.
StallEnd stall_period() {
    door_getkey();
    for (uint16_t step = 0; step < door_state.drain_steps; ++step) {
        dos::delay(drain_step_ms);
        door_getkey();
        if (aborting()) return StallEnd::aborted;
        if (all_sent()) return StallEnd::sent;
        if (out_of_time()) return StallEnd::out_of_time;
    }
    return StallEnd::timed_out;
}

// True when everything went out (or waiting no longer matters: the run is
// ending or the carrier is gone); false after five stall periods in a row
// in which the queue did not move.
bool drain() {
    uint16_t stalls = 0;
    uint16_t last_count = tx_queue.count;
    bool look_at_carrier = true;
    drain_began_at = clock_tick.ticks_counted;
    for (;;) {
        if (out_of_time()) return false;
        if (look_at_carrier && door_state.carrier_watch != 0 &&
            carrier_lost())
            return true;
        look_at_carrier = true;
        door_getkey();
        if (aborting()) return true;
        if (com_port.tx_busy != 0) {
            uint16_t count = tx_queue.count;
            if (count == 0 && uart_transmitter_empty()) return true;
            // Bytes flowing under CTS: no stall. Only a queue that moved
            // counts as flowing, so a line that takes nothing still ends
            // the wait.
            if (count != 0 && count != last_count && cts_high()) {
                last_count = count;
                stalls = 0;
                continue;
            }
        }
        ++stalls;
        StallEnd end = stall_period();
        if (end == StallEnd::out_of_time) return false;
        if (end != StallEnd::timed_out) return true;
        if (stalls >= stall_periods_allowed) return false;
        look_at_carrier = false;
    }
}

}  // namespace

void uart_wait_sent() {
    if ((door_state.port_active & 1) == 0) {
        door_state.tx_stalled = 0;
        return;
    }
    door_state.tx_stalled = drain() ? 0 : 1;
}
