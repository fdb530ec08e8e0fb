// Key echo of the built pestdoor at a line-editor prompt ("Enter Record
// Number > ") over loopback telnet, against a socat relay to cat in the
// same run.
//
// Keys go to the relay and the door in turn, so that whatever else the
// machine does weighs on both alike. At the door a digit and a Backspace
// alternate, so the field never fills: the digit echoes as itself, the
// Backspace as "\b \b". The figure is the ratio of the medians; the goal
// is the relay's pace.
#include <cstdio>
#include <optional>

#include "bench/support/door_rig.h"

namespace {

constexpr int warm_up_keys = 200;
constexpr int measured_keys = 3000;
constexpr double goal_ratio = 1.0;

constexpr char backspace = '\b';
constexpr size_t backspace_echo_length = 3;  // "\b \b"

// Microseconds from a key sent to its whole echo read.
std::optional<double> echo_micros(bench::Line& line, char key, size_t echo_length) {
    auto start = bench::Clock::now();
    if (!line.send(std::string(1, key)) || !line.read_bytes(echo_length)) return std::nullopt;
    return std::chrono::duration<double, std::micro>(bench::Clock::now() - start).count();
}

}  // namespace

int main() {
    if (!bench::tool_present("socat")) {
        std::fprintf(stderr, "door_echo: socat is not installed\n");
        return 1;
    }
    bench::DoorFolder folder(10);
    if (!folder.ready()) {
        std::fprintf(stderr, "door_echo: cannot set up a door folder\n");
        return 1;
    }
    bench::DoorOnTelnet door(folder);
    bench::Relay relay;
    if (!door.reach_main_menu() || !door.type("3") ||
        !door.caller().wait_for("Enter Record Number > ") || !relay.caller().open()) {
        std::fprintf(stderr, "door_echo: the door did not reach its record number prompt\n");
        return 1;
    }
    std::vector<double> door_times, relay_times;
    for (int i = 0; i < warm_up_keys + measured_keys; ++i) {
        bool digit = i % 2 == 0;
        auto at_relay = echo_micros(relay.caller(), 'a', 1);
        auto at_door =
            echo_micros(door.caller(), digit ? '1' : backspace, digit ? 1 : backspace_echo_length);
        if (!at_relay || !at_door) {
            std::fprintf(stderr, "door_echo: a key was not echoed\n");
            return 1;
        }
        if (i < warm_up_keys) continue;
        relay_times.push_back(*at_relay);
        door_times.push_back(*at_door);
    }
    std::printf("Key echo over loopback telnet at \"Enter Record Number > \", %d keys each:\n",
                measured_keys);
    std::printf("  relay p90 %.1f us, door p90 %.1f us\n",
                bench::quantile(relay_times, 0.9),
                bench::quantile(door_times, 0.9));
    bool met = bench::report_ratio(
        "echo median", bench::median(door_times), bench::median(relay_times), "us", goal_ratio);
    return met ? 0 : 1;
}
