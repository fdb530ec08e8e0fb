// CPU that the built pestdoor spends on its two long screens of a list of
// 100 records, the condensed list and View All, on a loopback telnet line,
// against a socat relay to `cat` moving the same bytes in the same run.
//
// Each screen is shown several times in one visit, answering the pager's
// first "More: " with NS; the door's CPU clock is read just before the
// command key and once the screen's last text has come. The relay's figure
// is the CPU of socat and of its `cat` for the same number of bytes sent
// there and back in 4 KB bursts, as the door sends a screen. Door and relay
// take turns, so a busy moment of the machine falls on both, and each sample
// starts from idle for both. Every screen is measured twice: on all the
// machine's CPUs, and with the door, the relay and this benchmark pinned to
// two of them (as `taskset -c 0,1` would). The figure is the median of each,
// and the goal the ratio of the medians.
//
// What moved the relay's figure most from run to run is where socat and its
// cat run: on one CPU they move a screen for about a third of what they
// spend on two, and the scheduler keeps whichever it chose for the whole run
// (on two CPUs it chose one in about half the runs, on all CPUs now and then).
// So socat is held on every other CPU of the row and cat on the rest: they
// never share one, and on all CPUs the scheduler still picks idle ones.
// What is left is the state of the CPUs a sample wakes on: how long they
// slept while the door showed its screen, and what the host runs beside
// them (the same as moves the door's figure, below). It spreads one run's
// samples over a factor of two, and moves a run's median by a tenth on a
// quiet machine and by up to a half on a busy one, the door's as much.
// A relay sample of several screens' worth, or one after a warm-up, is no
// steadier, and cheaper than one screen from idle, which is the door's sample.
//
// View All's CPU comes in two modes, about 4-5 ms or 7.5-9 ms a screen (on a
// 15-CPU virtual machine at a load of 4 to 6), in streaks of tens of screens
// within one visit. Both run on the same CPU without migrations, involuntary
// switches or page faults, and the door executes the same instructions a
// screen, whose data fit in half of its CPU's caches. A fixed
// chain of dependent arithmetic run on the door's CPU right after a screen
// takes as long after either mode; a fixed walk over 512 KB takes longer
// after a slow one (correlation 0.34-0.53 over 150 screens, none on another
// CPU). So in the slow mode the door's core is shared with work this machine
// does not see (most likely the host's other hardware thread of that core):
// a chain that waits on itself keeps its speed, the door's wide stream of
// instructions does not. A loop of a few calls that store and load, run
// alone on CPU 0 with the machine otherwise idle, comes in the same two
// modes (about 1.4x apart, for tenths of a second at a time), and a second
// copy on CPU 1 or CPU 7 makes no difference, so neighbouring CPUs are not
// hardware threads of one core here. Nothing in the door or here switches
// it, and the relay, on other CPUs, does not share it; only fewer
// instructions and stores a byte make both modes cheaper.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/door_rig.h"

namespace {

constexpr int list_records = 100;
constexpr int runs_per_screen = 31;
constexpr size_t relay_chunk = 4096;

struct Screen {
    const char* name;
    const char* command;
    const char* last_text;  // what the screen's end shows
    const char* back_key;   // what returns to the main menu from there
    double goal_ratio;
};

constexpr Screen screens[] = {
    {"condensed list of 100", "2", "> to continue...", "\r", 2.5},
    {"View All of 100", "1", "Pest List Command? > ", "", 3.0},
};

struct Cores {
    const char* name;
    std::vector<int> cpus;  // empty: all of them
};

struct Measured {
    double cpu_ms = 0;
    size_t bytes = 0;
};

bool show(bench::DoorOnTelnet& door, const Screen& screen, Measured& measured) {
    size_t before = door.caller().received();
    double cpu_before = bench::cpu_ms(door.pid());
    if (!door.type(screen.command) || !door.caller().wait_for("More: ") || !door.type("NS\r") ||
        !door.caller().wait_for(screen.last_text))
        return false;
    measured.cpu_ms = bench::cpu_ms(door.pid()) - cpu_before;
    measured.bytes = door.caller().received() - before;
    if (*screen.back_key != 0)
        return door.type(screen.back_key) && door.caller().wait_for("Pest List Command? > ");
    return true;
}

bool relay_round_trip(bench::Relay& relay, size_t bytes) {
    std::string chunk(relay_chunk, 'x');
    for (size_t sent = 0; sent < bytes; sent += relay_chunk) {
        size_t now = std::min(relay_chunk, bytes - sent);
        if (!relay.caller().send(chunk.substr(0, now)) || !relay.caller().read_bytes(now))
            return false;
    }
    return true;
}

// The relay's CPU for moving `bytes` there and back; -1 on failure.
double relay_cpu_ms(bench::Relay& relay, size_t bytes) {
    double before = relay.cpu_ms();
    if (!relay_round_trip(relay, bytes)) return -1;
    return relay.cpu_ms() - before;
}

// One row per screen on these cores; false when a screen did not come whole.
bool measure_on(const Cores& cores, bool& all_met) {
    if (!bench::run_on_cpus(cores.cpus)) {
        std::fprintf(stderr, "door_screens: cannot run on CPUs %s\n", cores.name);
        return false;
    }
    bench::DoorFolder folder(list_records);
    bench::Relay relay;
    bench::DoorOnTelnet door(folder);
    // The relay's cat starts with the first bytes.
    if (!folder.ready() || !relay.caller().open() || !relay_round_trip(relay, 1) ||
        !door.reach_main_menu()) {
        std::fprintf(stderr, "door_screens: the door did not reach its main menu\n");
        return false;
    }
    if (!relay.keep_apart(cores.cpus)) {
        std::fprintf(
            stderr, "door_screens: cannot keep socat and cat apart on CPUs %s\n", cores.name);
        return false;
    }
    for (const Screen& screen : screens) {
        std::vector<double> door_ms, relay_ms;
        size_t bytes = 0;
        for (int run = 0; run < runs_per_screen; ++run) {
            Measured measured;
            if (!show(door, screen, measured)) {
                std::fprintf(stderr, "door_screens: the %s did not come whole\n", screen.name);
                return false;
            }
            door_ms.push_back(measured.cpu_ms);
            relay_ms.push_back(relay_cpu_ms(relay, measured.bytes));
            bytes = measured.bytes;
        }
        double door_median = bench::median(door_ms);
        double relay_median = bench::median(relay_ms);
        double ratio = relay_median > 0 ? door_median / relay_median : 0;
        bool met = relay_median > 0 && ratio <= screen.goal_ratio;
        std::printf("  %-22s %-9s %6zu bytes  door %7.3f ms (%6.3f-%6.3f)  relay %6.3f ms  "
                    "ratio %5.2fx  goal <= %.1fx  %s\n",
                    screen.name,
                    cores.name,
                    bytes,
                    door_median,
                    bench::quantile(door_ms, 0.1),
                    bench::quantile(door_ms, 0.9),
                    relay_median,
                    ratio,
                    screen.goal_ratio,
                    met ? "met" : "NOT MET");
        all_met = all_met && met;
    }
    return true;
}

}  // namespace

int main() {
    if (!bench::tool_present("socat")) {
        std::fprintf(stderr, "door_screens: socat is not installed\n");
        return 1;
    }
    std::printf("CPU per screen, %d runs each, the median (door's 10th-90th percentile), "
                "beside socat and cat:\n",
                runs_per_screen);
    const Cores cores[] = {{"all CPUs", {}}, {"CPUs 0,1", {0, 1}}};
    bool all_met = true;
    for (const Cores& on : cores)
        if (!measure_on(on, all_met)) return 1;
    bench::run_on_cpus({});
    return all_met ? 0 : 1;
}
