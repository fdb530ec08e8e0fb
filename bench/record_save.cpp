// CPU of the built pestdoor's save of a pest.dat holding 10 000 records
// (the door keeps the first hundred in memory and carries the rest over),
// against cp copying the same records, in the same run.
//
// A save follows each deletion in the Add/Edit menu. The door's CPU clock is
// read from the record number typed to the menu drawn again, by two doors at
// once, one with 10 000 records on disk and one with 100, taking turns; the
// difference of their medians is what carrying the other 9 900 over costs.
// A copy's own cost is measured the same way: cp of the 10 000-record file
// and of the 100-record one, taking turns, the difference of the medians, so
// that starting cp, which costs about as much as the copy, counts on neither
// side.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/door_rig.h"

namespace {

constexpr int large_list = 10000;
constexpr int small_list = 100;
constexpr int samples = 41;
constexpr double goal_ratio = 1.5;

// A door at its Add/Edit menu, ready to delete records.
struct EditingDoor {
    explicit EditingDoor(int records) : folder(records), door(folder) {}

    bool ready() {
        return folder.ready() && door.reach_main_menu() && door.type("4") &&
               door.caller().wait_for("Add/Edit Command? > ");
    }

    // CPU of one deletion and its save, in milliseconds; -1 on failure.
    double delete_first() {
        if (!door.type("D") || !door.caller().wait_for("Enter Record # To Delete > ")) return -1;
        double before = bench::cpu_ms(door.pid());
        if (!door.type("1\r") || !door.caller().wait_for("Add/Edit Command? > ")) return -1;
        return bench::cpu_ms(door.pid()) - before;
    }

    bench::DoorFolder folder;
    bench::DoorOnTelnet door;
};

// CPU of one cp of the pest.dat in `folder`, in milliseconds; -1 on failure.
double cp_cpu_ms(const bench::DoorFolder& folder) {
    pid_t cp = bench::spawn({"cp", "pest.dat", "copy.dat"}, {}, folder.path());
    int status = 0;
    rusage usage{};
    if (::wait4(cp, &status, 0, &usage) != cp || status != 0) return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Pair {
    std::vector<double> large, small;
    bool failed = false;

    void add(double large_ms, double small_ms) {
        failed = failed || large_ms < 0 || small_ms < 0;
        large.push_back(large_ms);
        small.push_back(small_ms);
    }
    double difference() { return bench::median(large) - bench::median(small); }
};

}  // namespace

int main() {
    EditingDoor large_door(large_list), small_door(small_list);
    bench::DoorFolder large_folder(large_list), small_folder(small_list);
    if (!large_door.ready() || !small_door.ready() || !large_folder.ready() ||
        !small_folder.ready()) {
        std::fprintf(stderr, "record_save: the doors did not reach their Add/Edit menu\n");
        return 1;
    }
    Pair saves, copies;
    for (int i = 0; i < samples; ++i) {
        saves.add(large_door.delete_first(), small_door.delete_first());
        copies.add(cp_cpu_ms(large_folder), cp_cpu_ms(small_folder));
    }
    if (saves.failed || copies.failed) {
        std::fprintf(stderr, "record_save: a deletion or a copy did not go through\n");
        return 1;
    }
    std::printf("A deletion and its save, and a cp, median of %d each (CPU):\n", samples);
    std::printf("  save with %d records on disk %8.3f ms, with %d %8.3f ms\n",
                large_list,
                bench::median(saves.large),
                small_list,
                bench::median(saves.small));
    std::printf("  cp of %d records %8.3f ms, of %d %8.3f ms\n",
                large_list,
                bench::median(copies.large),
                small_list,
                bench::median(copies.small));
    bool met = bench::report_ratio(
        "carrying 9 900 records over", saves.difference(), copies.difference(), "ms", goal_ratio);
    return met ? 0 : 1;
}
