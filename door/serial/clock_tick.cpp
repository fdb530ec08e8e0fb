// The door's timer-interrupt handler: carrier watch, seconds, idle minutes.
#include "door/serial/clock_tick.h"

#include "door/bios_video.h"
#include "door/door_state.h"
#include "door/serial/fossil_interface.h"
#include "door/serial/serial.h"
#include "door/serial/uart_driver.h"

PROGRAM_DATA constinit ClockTick clock_tick{};

namespace {

// One carrier check, every carrier_check_interval ticks: true when the
// tenth check without carrier has ended the run.
bool carrier_check() {
    uint8_t status =
        door_state.fossil_mode == 1 ? fossil_read_modem_status() : uart_sample_modem_status();
    if ((status & modem_status::dcd) != 0) return false;
    clock_tick.no_carrier_count = uint16_t(clock_tick.no_carrier_count + 1);
    if (clock_tick.no_carrier_count <= carrier_misses_allowed) return false;
    door_state.carrier_lost = 1;
    door_state.exit_reason = exit_carrier_lost;
    door_state.door_abort = 1;
    return true;
}

void count_second() {
    clock_tick.minute_seconds = uint8_t(clock_tick.minute_seconds + 1);
    if (clock_tick.minute_seconds >= seconds_per_minute) {
        clock_tick.minute_seconds = 0;
        door_state.status_refresh = 1;
    }
    clock_tick.idle_seconds = uint8_t(clock_tick.idle_seconds + 1);
    if (clock_tick.idle_seconds < seconds_per_minute) return;
    clock_tick.idle_seconds = 0;
    clock_tick.idle_minutes = uint8_t(clock_tick.idle_minutes + 1);
    if (clock_tick.idle_minutes < clock_tick.idle_warn) return;
    if (clock_tick.idle_minutes == clock_tick.idle_limit) {
        door_state.inactivity_expired = 1;
        door_state.exit_reason = exit_inactivity;
        beep_caller(bell);
        door_state.door_abort = 1;
        return;
    }
    beep_caller(bell);
}

// The machine's owner ending the run (the system shutting down, the
// caller's session closed around the door) is a carrier lost at once,
// whatever the port.
bool end_requested() {
    if (dos::end_request() == dos::EndRequest::none) return false;
    door_state.carrier_lost = 1;
    door_state.exit_reason = exit_carrier_lost;
    door_state.door_abort = 1;
    return true;
}

void count_tick() {
    if (carrier_lost() || end_requested()) return;
    clock_tick.ticks_counted = uint16_t(clock_tick.ticks_counted + 1);
    clock_tick.tick_count = uint16_t(clock_tick.tick_count + 1);
    // A door without a port (local, or a port that never opened) has no
    // carrier to watch.
    if ((door_state.local_mode & 1) == 0 && (door_state.port_active & 1) != 0) {
        clock_tick.carrier_countdown = uint16_t(clock_tick.carrier_countdown - 1);
        if (clock_tick.carrier_countdown == 0) {
            clock_tick.carrier_countdown = carrier_check_interval;
            if (carrier_check()) return;
        }
    }
    if (clock_tick.tick_count < ticks_per_second) return;
    clock_tick.tick_count = 0;
    count_second();
}

}  // namespace

void tick_isr(dos::Regs& regs) {
    dos::disable();
    if (clock_tick.tick_busy != 1) {
        clock_tick.tick_busy = 1;
        dos::enable();  // the serial handler may run meanwhile
        count_tick();
        clock_tick.tick_busy = 0;
    }
    dos::enable();
    if (clock_tick.saved_vector != nullptr) clock_tick.saved_vector(regs);
}

void tick_install() {
    clock_tick.saved_vector = dos::getvect(timer_vector);
    dos::setvect(timer_vector, tick_isr);
}

void tick_remove() { dos::setvect(timer_vector, clock_tick.saved_vector); }

void tick_suspend() { clock_tick.tick_busy = 1; }

void tick_resume() { clock_tick.tick_busy = 0; }

void inactivity_reset() {
    dos::InterruptGuard guard;
    inactivity_reset_in_isr();
}

void inactivity_reset_in_isr() {
    clock_tick.idle_seconds = 0;
    clock_tick.idle_minutes = 0;
}

void door_set_inactivity(uint16_t warning, uint16_t limit) {
    clock_tick.idle_warn = uint8_t(warning);
    clock_tick.idle_limit = uint8_t(limit);
    inactivity_reset();
}

void beep_caller(uint8_t c) {
    if (door_state.local_display == 1 && door_state.local_bell_off != 1) {
        bios_teletype(c);
    }
    if ((door_state.local_mode & 1) != 0 || (door_state.port_active & 1) == 0) return;
    if (com_port.tx_busy == 1) return;  // the queue is going out: no bell for the caller
    if (serial_carrier() == 0) {
        door_state.door_abort = 1;
        return;
    }
    if ((door_state.inactivity_expired & 1) != 0) {
        door_state.door_abort = 1;
        return;
    }
    if (serial_wait_tx_empty()) serial_send_now(c);
}
