// CPU and wake-ups of the built pestdoor waiting at its main menu with a
// telnet caller connected, alone and fifty at once, against a sleeping
// process measured in the same run.
//
// CPU comes from each process's CPU clock, wake-ups from its voluntary
// context switches, both read at the start and the end of the same window.
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/support/door_rig.h"

namespace {

constexpr double window_seconds = 10.0;
constexpr int crowd = 50;
constexpr double goal_one_percent = 0.03;
constexpr double goal_one_wakes_per_second = 3.0;
constexpr double goal_crowd_percent = 1.0;

struct Idle {
    double percent_of_a_core = 0;
    double wakes_per_second = 0;
};

Idle measure(const std::vector<pid_t>& processes) {
    double cpu_before = 0;
    long sleeps_before = 0;
    for (pid_t process : processes) {
        cpu_before += bench::cpu_ms(process);
        sleeps_before += bench::sleeps(process);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(window_seconds));
    double cpu_after = 0;
    long sleeps_after = 0;
    for (pid_t process : processes) {
        cpu_after += bench::cpu_ms(process);
        sleeps_after += bench::sleeps(process);
    }
    Idle idle;
    idle.percent_of_a_core = (cpu_after - cpu_before) / (window_seconds * 1000.0) * 100.0;
    idle.wakes_per_second = double(sleeps_after - sleeps_before) / window_seconds;
    return idle;
}

void print(const char* what, const Idle& idle) {
    std::printf("  %-34s %7.3f %% of a core  %7.2f wakes/s\n",
                what,
                idle.percent_of_a_core,
                idle.wakes_per_second);
}

bool check(const char* what, double value, double goal) {
    bool met = value <= goal;
    std::printf("  %-34s %7.3f  goal <= %.2f  %s\n", what, value, goal, met ? "met" : "NOT MET");
    return met;
}

}  // namespace

int main() {
    pid_t sleeper = bench::spawn({"sleep", "3600"}, {});
    std::vector<std::unique_ptr<bench::DoorFolder>> folders;
    std::vector<std::unique_ptr<bench::DoorOnTelnet>> doors;
    for (int i = 0; i < crowd; ++i) {
        folders.push_back(std::make_unique<bench::DoorFolder>(10));
        doors.push_back(std::make_unique<bench::DoorOnTelnet>(*folders.back()));
    }
    for (auto& door : doors) {
        if (!door->reach_main_menu()) {
            std::fprintf(stderr, "door_idle: a door did not reach its main menu\n");
            bench::stop(sleeper);
            return 1;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the menus settle

    std::printf("Waiting at the main menu, %.0f s windows:\n", window_seconds);
    Idle asleep = measure({sleeper});
    Idle one = measure({doors.front()->pid()});
    std::vector<pid_t> everyone;
    for (auto& door : doors) everyone.push_back(door->pid());
    Idle all = measure(everyone);
    bench::stop(sleeper);

    print("a sleeping process (baseline)", asleep);
    print("one door", one);
    print("fifty doors, all together", all);
    bool met = check("one door, % of a core", one.percent_of_a_core, goal_one_percent);
    met = check("one door, wakes/s", one.wakes_per_second, goal_one_wakes_per_second) && met;
    met = check("fifty doors, % of a core", all.percent_of_a_core, goal_crowd_percent) && met;
    return met ? 0 : 1;
}
