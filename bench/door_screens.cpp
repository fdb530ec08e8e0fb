// CPU that the built pestdoor spends on its two long screens of a list of
// 100 records, the condensed list and View All, on a loopback telnet line,
// against a socat relay moving the same bytes in the same run.
//
// Each screen is shown several times in one visit, answering the pager's
// first "More: " with NS; the door's CPU clock is read just before the
// command key and once the screen's last text has come. The figure is the
// median CPU per screen beside its goal.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/door_rig.h"

namespace {

constexpr int list_records = 100;
constexpr int runs_per_screen = 9;
constexpr size_t relay_chunk = 4096;

struct Screen {
    const char* name;
    const char* command;
    const char* last_text;  // what the screen's end shows
    const char* back_key;   // what returns to the main menu from there
    double goal_ms;
};

constexpr Screen screens[] = {
    {"condensed list of 100", "2", "> to continue...", "\r", 3.0},
    {"View All of 100", "1", "Pest List Command? > ", "", 15.0},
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

// The relay's CPU for moving `bytes` there and back.
double relay_cpu_ms(bench::Relay& relay, size_t bytes) {
    double before = bench::cpu_ms(relay.pid());
    std::string chunk(relay_chunk, 'x');
    for (size_t sent = 0; sent < bytes; sent += relay_chunk) {
        size_t now = std::min(relay_chunk, bytes - sent);
        if (!relay.caller().send(chunk.substr(0, now)) || !relay.caller().read_bytes(now))
            return -1;
    }
    return bench::cpu_ms(relay.pid()) - before;
}

}  // namespace

int main() {
    if (!bench::tool_present("socat")) {
        std::fprintf(stderr, "door_screens: socat is not installed\n");
        return 1;
    }
    bench::DoorFolder folder(list_records);
    bench::Relay relay;
    bench::DoorOnTelnet door(folder);
    if (!folder.ready() || !relay.caller().open() || !door.reach_main_menu()) {
        std::fprintf(stderr, "door_screens: the door did not reach its main menu\n");
        return 1;
    }
    std::printf("CPU per screen, %d runs each, the median:\n", runs_per_screen);
    bool all_met = true;
    for (const Screen& screen : screens) {
        std::vector<double> door_ms, relay_ms;
        size_t bytes = 0;
        for (int run = 0; run < runs_per_screen; ++run) {
            Measured measured;
            if (!show(door, screen, measured)) {
                std::fprintf(stderr, "door_screens: the %s did not come whole\n", screen.name);
                return 1;
            }
            door_ms.push_back(measured.cpu_ms);
            relay_ms.push_back(relay_cpu_ms(relay, measured.bytes));
            bytes = measured.bytes;
        }
        double door_median = bench::median(door_ms);
        double relay_median = bench::median(relay_ms);
        bool met = door_median <= screen.goal_ms;
        std::printf("  %-24s %6zu bytes  door %8.3f ms  relay %6.3f ms  ratio %6.1fx  "
                    "goal <= %.0f ms  %s\n",
                    screen.name,
                    bytes,
                    door_median,
                    relay_median,
                    relay_median > 0 ? door_median / relay_median : 0.0,
                    screen.goal_ms,
                    met ? "met" : "NOT MET");
        all_met = all_met && met;
    }
    return all_met ? 0 : 1;
}
