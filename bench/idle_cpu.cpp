// CPU used by a program waiting for a key on the real clock, against a process that sleeps.
//
// The program polls the keyboard BIOS as the door's key loop does; the
// machine turns that run of empty checks into blocking waits. The figure to
// look at is CPU milliseconds per second of waiting, beside the baselines':
// a process that sleeps, and one that only wakes at each timer tick, as the
// machine must so that the program's timer hook sees every tick.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "host/socket_line.h"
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

double waking_at_each_tick() {
    constexpr long tick_ns = long(65536.0 * 1e9 / 1193182.0);
    double cpu = cpu_seconds();
    double end = wall_seconds() + seconds_per_run;
    while (wall_seconds() < end) {
        timespec timeout{0, tick_ns};
        ppoll(nullptr, 0, &timeout, nullptr);
    }
    return cpu_seconds() - cpu;
}

// Key checks in a loop until the time is up, as a door's key poll runs.
double polling_program(pc::Machine& machine) {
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
    std::printf("  key checks made: %lu, timer ticks taken: %u\n",
                polls,
                machine.tick_count() - ticks_before);
    return cpu_seconds() - cpu;
}

// One blocking key read that a key pressed after the time ends.
double reading_program(pc::Machine& machine) {
    double end = wall_seconds() + seconds_per_run;
    bool pressed = false;
    machine.add_observer([&] {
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
    std::printf("%-30s %8.3f ms CPU per second waited\n", name, cpu * 1000.0 / seconds_per_run);
}

// The same with a quiet caller on COM1, over a socket pair as a board hands one over.
double with_a_caller(double (*program)(pc::Machine&)) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return 0;
    double cpu = 0;
    {
        host::SocketLine line(ends[0], false);
        pc::Machine machine;
        machine.attach_com(1, &line);
        cpu = program(machine);
    }
    ::close(ends[1]);
    return cpu;
}

double on_a_bare_machine(double (*program)(pc::Machine&)) {
    pc::Machine machine;
    return program(machine);
}

}  // namespace

int main() {
    report("sleeping process", sleeping_baseline());
    report("waking at each timer tick", waking_at_each_tick());
    report("polling for a key (01h)", on_a_bare_machine(polling_program));
    report("waiting for a key (00h)", on_a_bare_machine(reading_program));
    report("  the same, a caller on COM1", with_a_caller(reading_program));
    return 0;
}
