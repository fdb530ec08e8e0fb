// The door's timer-interrupt handler: carrier watch, seconds, idle minutes.
#include "door/serial/clock_tick.h"

#include "door/door_state.h"
#include "door/serial/serial.h"

PROGRAM_DATA constinit ClockTick clock_tick{};

namespace {

constexpr uint8_t video_interrupt = 0x10;
constexpr uint8_t video_teletype = 0x0E;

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
        door_state.exit_reason = 2;
        beep_caller(bell);
        door_state.door_abort = 1;
        return;
    }
    beep_caller(bell);
}

void count_tick() {
    if (door_state.carrier_lost == 1) return;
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
        dos::Regs regs;
        regs.ax = uint16_t(video_teletype << 8 | c);
        regs.bx = 0;  // page 0
        dos::int86(video_interrupt, regs);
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
