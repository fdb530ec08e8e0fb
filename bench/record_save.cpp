// CPU of the built pestdoor's save of a pest.dat holding 10 000 records
// (the door keeps the first hundred in memory and carries the rest over),
// against cp of the same file in the same run.
//
// A save follows each deletion in the Add/Edit menu. The door's CPU clock is
// read from the record number typed to the menu drawn again, once with
// 10 000 records on disk and once with 100; the difference is what carrying
// the other 9 900 over costs, set beside cp copying the whole file.
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/door_rig.h"

namespace {

constexpr int large_list = 10000;
constexpr int small_list = 100;
constexpr int deletions = 5;
constexpr double goal_ratio = 1.5;

// Median CPU of one deletion and its save, in milliseconds; -1 on failure.
double deletion_cpu_ms(int records) {
    bench::DoorFolder folder(records);
    bench::DoorOnTelnet door(folder);
    if (!folder.ready() || !door.reach_main_menu() || !door.type("4") ||
        !door.caller().wait_for("Add/Edit Command? > "))
        return -1;
    std::vector<double> samples;
    for (int i = 0; i < deletions; ++i) {
        if (!door.type("D") || !door.caller().wait_for("Enter Record # To Delete > ")) return -1;
        double before = bench::cpu_ms(door.pid());
        if (!door.type("1\r") || !door.caller().wait_for("Add/Edit Command? > ")) return -1;
        samples.push_back(bench::cpu_ms(door.pid()) - before);
    }
    return bench::median(samples);
}

double cp_cpu_ms() {
    bench::DoorFolder folder(large_list);
    std::vector<double> samples;
    for (int i = 0; i < deletions; ++i) {
        pid_t cp = bench::spawn({"cp", "pest.dat", "copy.dat"}, {}, folder.path());
        int status = 0;
        rusage usage{};
        if (::wait4(cp, &status, 0, &usage) != cp || status != 0) return -1;
        samples.push_back(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    }
    return bench::median(samples);
}

}  // namespace

int main() {
    double large = deletion_cpu_ms(large_list);
    double small = deletion_cpu_ms(small_list);
    double cp = cp_cpu_ms();
    if (large < 0 || small < 0 || cp < 0) {
        std::fprintf(stderr, "record_save: a deletion or the copy did not go through\n");
        return 1;
    }
    std::printf("A deletion and its save, median of %d (CPU):\n", deletions);
    std::printf("  with %d records on disk %8.3f ms, with %d %8.3f ms\n",
                large_list,
                large,
                small_list,
                small);
    bool met =
        bench::report_ratio("carrying 9 900 records over", large - small, cp, "ms", goal_ratio);
    return met ? 0 : 1;
}
