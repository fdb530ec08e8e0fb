// CPU of the built pestdoor's save of a pest.dat holding 10 000 records
// (the door keeps the first hundred in memory and carries the rest over),
// against standard tools making the same durable copy, in the same run.
//
// A save follows each deletion in the Add/Edit menu. The door's CPU clock is
// read from the record number typed to the menu drawn again, by two doors at
// once, one with 10 000 records on disk and one with 100, taking turns; the
// difference of their medians is what carrying the other 9 900 over costs.
//
// The save makes the new pest.dat durable before it replaces the old one:
// written beside it, flushed to the disk, renamed over it, the old version's
// blocks freed. The baseline does the same work with standard tools: `cp`
// over a copy that an earlier round made durable (freeing its blocks), then
// `sync --data` on it, the CPU of both counted. It is measured the same way:
// of the 10 000-record file and of the 100-record one, taking turns, the
// difference of the medians, so that starting the tools, which costs about
// as much as the copy, counts on neither side. A plain `cp`, which leaves
// its copy to the kernel to write out some time later and so does only a
// part of the work, is measured the same way and printed beside it for
// reference.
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
// A copy costs milliseconds where a deletion waits a second and a half
// before its save: the copies take several samples a round, which steadies
// the baseline's medians at little cost.
constexpr int copies_per_round = 4;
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

// CPU of `command` run to its end in `folder`, in milliseconds; -1 on failure.
double run_cpu_ms(const std::vector<std::string>& command, const bench::DoorFolder& folder) {
    pid_t tool = bench::spawn(command, {}, folder.path());
    int status = 0;
    rusage usage{};
    if (::wait4(tool, &status, 0, &usage) != tool || status != 0) return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A copy of the pest.dat in `folder` that is on the disk when it counts.
double durable_copy_cpu_ms(const bench::DoorFolder& folder) {
    double copy = run_cpu_ms({"cp", "pest.dat", "copy.dat"}, folder);
    double flush = run_cpu_ms({"sync", "--data", "copy.dat"}, folder);
    return copy < 0 || flush < 0 ? -1 : copy + flush;
}

double plain_copy_cpu_ms(const bench::DoorFolder& folder) {
    return run_cpu_ms({"cp", "pest.dat", "plain.dat"}, folder);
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

void print_medians(const char* what, Pair& pair) {
    std::printf("  %-30s of %d records %8.3f ms, of %d %8.3f ms\n",
                what,
                large_list,
                bench::median(pair.large),
                small_list,
                bench::median(pair.small));
}

}  // namespace

int main() {
    EditingDoor large_door(large_list), small_door(small_list);
    bench::DoorFolder large_folder(large_list), small_folder(small_list);
    if (!large_door.ready() || !small_door.ready() || !large_folder.ready() ||
        !small_folder.ready()) {
        std::fprintf(stderr, "record_save: the doors did not reach their Add/Edit menu\n");
        return 1;
    }
    Pair saves, durable_copies, plain_copies;
    for (int i = 0; i < samples; ++i) {
        saves.add(large_door.delete_first(), small_door.delete_first());
        for (int copy = 0; copy < copies_per_round; ++copy) {
            durable_copies.add(durable_copy_cpu_ms(large_folder),
                               durable_copy_cpu_ms(small_folder));
            plain_copies.add(plain_copy_cpu_ms(large_folder), plain_copy_cpu_ms(small_folder));
        }
    }
    if (saves.failed || durable_copies.failed || plain_copies.failed) {
        std::fprintf(stderr, "record_save: a deletion or a copy did not go through\n");
        return 1;
    }
    std::printf("A deletion and its save, median of %d, and the copies, of %d (CPU):\n",
                samples,
                samples * copies_per_round);
    print_medians("save with, on disk,", saves);
    print_medians("cp and sync --data,", durable_copies);
    print_medians("cp alone,", plain_copies);
    std::printf("  carrying 9 900 records over: plain cp's difference %.3f ms, the save %.2fx it\n",
                plain_copies.difference(),
                saves.difference() / plain_copies.difference());
    bool met = bench::report_ratio("carrying 9 900 records over",
                                   saves.difference(),
                                   durable_copies.difference(),
                                   "ms",
                                   goal_ratio);
    return met ? 0 : 1;
}
