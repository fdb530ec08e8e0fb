// Keystroke echo over loopback telnet through the whole PC (the demo program
// on a listening line), against a bare socat relay measured in the same run.
//
// Each sample is one key sent and its echo read back, to the relay and the
// PC in turn. The figure to look at is the ratio of the medians; the run
// fails when the PC is more than 1.5 times the relay's. Then both sit idle
// with their callers connected, and the CPU that each process takes
// meanwhile is read from /proc.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/door_rig.h"

namespace {

constexpr int warm_up_keys = 200;
constexpr int measured_keys = 3000;
constexpr double allowed_ratio = 1.5;
constexpr double idle_seconds = 3.0;
// More than this while nothing happens would be measurable.
constexpr double allowed_idle_cpu_ms_per_second = 10.0;

using Clock = std::chrono::steady_clock;

std::string own_folder() {
    char path[4096] = {};
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? size_t(length) : 0);
    return text.substr(0, text.rfind('/'));
}

bool read_exactly(int fd, size_t count) {
    char buffer[64];
    while (count > 0) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 2000) <= 0) return false;
        ssize_t got = ::read(fd, buffer, std::min(count, sizeof buffer));
        if (got <= 0) return false;
        count -= size_t(got);
    }
    return true;
}

// Microseconds from one key to its echo, or nothing if no echo came.
std::optional<double> echo_time(int fd, int key) {
    char byte = char('a' + key % 16);  // never Q, which ends the demo
    auto start = Clock::now();
    if (::write(fd, &byte, 1) != 1 || !read_exactly(fd, 1)) return std::nullopt;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Measured {
    std::vector<double> echo_times;
    double idle_cpu_ms_per_second = 0;
};

void report(const char* what, const Measured& measured) {
    const std::vector<double>& times = measured.echo_times;
    std::printf("  %-24s echo median %6.1f us  p90 %6.1f us  p99 %6.1f us   idle CPU %5.2f ms/s\n",
                what,
                times[times.size() / 2],
                times[times.size() * 9 / 10],
                times[times.size() * 99 / 100],
                measured.idle_cpu_ms_per_second);
}

// A process that echoes on a loopback port, with its caller connected.
struct Echoer {
    pid_t process = -1;
    int caller = -1;
    Measured measured;

    // `greeting`: how many bytes it sends first.
    Echoer(pid_t started, uint16_t port, size_t greeting) : process(started) {
        caller = bench::dial(port);
        if (caller >= 0 && !read_exactly(caller, greeting)) {
            ::close(caller);
            caller = -1;
        }
    }
    ~Echoer() {
        if (caller >= 0) ::close(caller);
        bench::stop(process);
    }
    Echoer(const Echoer&) = delete;
    Echoer& operator=(const Echoer&) = delete;
};

std::unique_ptr<Echoer> socat_relay() {
    uint16_t port = bench::free_port();
    std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,nodelay";
    return std::make_unique<Echoer>(bench::spawn({"socat", listen, "PIPE"}, {}), port, 0);
}

std::unique_ptr<Echoer> whole_pc(const std::string& demo) {
    uint16_t port = bench::free_port();
    pid_t pc =
        bench::spawn({demo}, {"PEST_COM1=listen:" + std::to_string(port), "PEST_DISPLAY=none"});
    // The telnet offers come first: WILL binary, echo, suppress-go-ahead; DO
    // binary, suppress-go-ahead, terminal type, window size.
    return std::make_unique<Echoer>(pc, port, 21);
}

// Keys to both in turn, so that whatever else the machine is doing weighs
// on both alike; then both sit idle together.
bool measure(Echoer& relay, Echoer& pc) {
    for (int key = 0; key < warm_up_keys + measured_keys; ++key) {
        for (Echoer* echoer : {&relay, &pc}) {
            auto micros = echo_time(echoer->caller, key);
            if (!micros) return false;
            if (key >= warm_up_keys) echoer->measured.echo_times.push_back(*micros);
        }
    }
    for (Echoer* echoer : {&relay, &pc})
        std::sort(echoer->measured.echo_times.begin(), echoer->measured.echo_times.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last echoes settle
    double relay_before = bench::cpu_ms(relay.process), pc_before = bench::cpu_ms(pc.process);
    std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
    relay.measured.idle_cpu_ms_per_second =
        (bench::cpu_ms(relay.process) - relay_before) / idle_seconds;
    pc.measured.idle_cpu_ms_per_second = (bench::cpu_ms(pc.process) - pc_before) / idle_seconds;
    return true;
}

}  // namespace

int main() {
    std::string demo = own_folder() + "/../pest-demo";
    if (::access(demo.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "telnet_echo: %s is not built\n", demo.c_str());
        return 1;
    }
    std::printf("Keystroke echo over loopback, %d keys each, in turn:\n", measured_keys);
    auto relay = socat_relay();
    auto pc = whole_pc(demo);
    if (relay->caller < 0 || pc->caller < 0 || !measure(*relay, *pc)) {
        std::fprintf(stderr,
                     "telnet_echo: %s did not echo every key\n",
                     pc->caller < 0 ? "the PC" : "one of them");
        return 1;
    }
    report("socat relay (baseline)", relay->measured);
    report("telnet through the PC", pc->measured);
    const auto& pc_times = pc->measured.echo_times;
    const auto& relay_times = relay->measured.echo_times;
    double ratio = pc_times[pc_times.size() / 2] / relay_times[relay_times.size() / 2];
    std::printf("  ratio of echo medians: %.2f (allowed %.1f); idle CPU allowed %.0f ms/s\n",
                ratio,
                allowed_ratio,
                allowed_idle_cpu_ms_per_second);
    bool fast = ratio <= allowed_ratio;
    bool quiet = pc->measured.idle_cpu_ms_per_second <= allowed_idle_cpu_ms_per_second;
    return fast && quiet ? 0 : 1;
}
