// The door's timer-interrupt handler: carrier watch, seconds, idle minutes.
#pragma once

#include <cstdint>

#include "pc/regs.h"

constexpr uint8_t timer_vector = 0x08;
constexpr uint16_t ticks_per_second = 19;  // a second is complete after the 19th tick
constexpr uint8_t seconds_per_minute = 59;
constexpr uint16_t first_carrier_check = 10;  // ticks after serial_open
constexpr uint16_t carrier_check_interval = 9;
constexpr uint16_t carrier_misses_allowed = 9;  // the tenth miss ends the run
constexpr uint8_t bell = 7;

struct ClockTick {
    volatile uint16_t tick_count = 0;
    volatile uint16_t carrier_countdown = first_carrier_check;
    volatile uint16_t no_carrier_count = 0;
    // 1 while the handler runs or a sysop function has suspended it.
    volatile uint16_t tick_busy = 0;
    volatile uint8_t idle_warn = 2;
    volatile uint8_t idle_limit = 5;
    volatile uint8_t idle_minutes = 0;
    volatile uint8_t idle_seconds = 0;
    volatile uint8_t minute_seconds = 0;
    // Every tick counted, wrapping: what waits measure their time by.
    volatile uint16_t ticks_counted = 0;
    dos::Isr saved_vector = nullptr;  // the timer handler it chains to
};

extern ClockTick clock_tick;

void tick_isr(dos::Regs& regs);
// Hooks 08h, keeping the previous vector; tick_remove puts it back.
void tick_install();
void tick_remove();
// While suspended the handler counts nothing: no carrier watch, no seconds,
// no idle minutes. It still hands each tick on to the handler it replaced.
void tick_suspend();
void tick_resume();
// The idle counters back to 0: every key from either keyboard, and every
// byte from the caller, is activity.
void inactivity_reset();
// The same from the interrupt side, where interrupts are already off.
void inactivity_reset_in_isr();
// Idle minutes before the warning bells and before the cut-off (low 8 bits).
void door_set_inactivity(uint16_t warning, uint16_t limit);

// Rings the local bell and sends c (7) to the caller, past the queue.
void beep_caller(uint8_t c);
