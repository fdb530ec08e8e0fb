// CPU used by a program waiting for a key on the real clock, against a process that sleeps.
//
// The program polls the keyboard BIOS as the door's key loop does; the
// machine turns that run of empty checks into blocking waits. The figure to
// look at is CPU milliseconds per second of waiting, beside the baseline's.
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "pc/dos.h"
#include "pc/machine.h"

namespace {

constexpr double seconds_per_run = 2.0;

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double wall_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double sleeping_baseline() {
    double cpu = cpu_seconds();
    timespec duration{time_t(seconds_per_run), 0};
    nanosleep(&duration, nullptr);
    return cpu_seconds() - cpu;
}

// Key checks in a loop until the time is up, as a door's key poll runs.
double polling_program() {
    pc::Machine machine;
    double cpu = cpu_seconds();
    double end = wall_seconds() + seconds_per_run;
    unsigned long polls = 0;
    uint32_t ticks_before = machine.tick_count();
    machine.run_program([&] {
        while (wall_seconds() < end) {
            dos::Regs regs{};
            regs.set_ah(0x01);
            dos::int86(0x16, regs);
            ++polls;
        }
        return 0;
    });
    std::printf("  key checks made: %lu, timer ticks taken: %u\n", polls, machine.tick_count() - ticks_before);
    return cpu_seconds() - cpu;
}

// One blocking key read that a key pressed after the time ends.
double reading_program() {
    pc::Machine machine;
    double end = wall_seconds() + seconds_per_run;
    machine.add_observer([&] {
        static bool pressed = false;
        if (!pressed && wall_seconds() >= end) {
            machine.press_key(0x1C0D);
            pressed = true;
        }
    });
    double cpu = cpu_seconds();
    machine.run_program([] {
        dos::Regs regs{};
        dos::int86(0x16, regs);
        return 0;
    });
    return cpu_seconds() - cpu;
}

void report(const char* name, double cpu) {
    std::printf("%-28s %8.3f ms CPU per second waited\n", name, cpu * 1000.0 / seconds_per_run);
}

}  // namespace

int main() {
    report("sleeping process", sleeping_baseline());
    report("polling for a key (01h)", polling_program());
    report("waiting for a key (00h)", reading_program());
    return 0;
}
