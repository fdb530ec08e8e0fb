// Keystroke echo over loopback telnet through the whole PC (the demo program
// on a listening line), against a bare socat relay measured in the same run.
//
// Each sample is one key sent and its echo read back. The figure to look at
// is the ratio of the medians; the run fails when the PC is more than 1.5
// times the relay's.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int warm_up_keys = 200;
constexpr int measured_keys = 3000;
constexpr double allowed_ratio = 1.5;

using Clock = std::chrono::steady_clock;

std::string own_folder() {
    char path[4096] = {};
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? size_t(length) : 0);
    return text.substr(0, text.rfind('/'));
}

uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

int dial(uint16_t port) {
    auto limit = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < limit) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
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

// Microseconds from each key to its echo.
std::optional<std::vector<double>> echo_times(int fd) {
    std::vector<double> times;
    for (int key = 0; key < warm_up_keys + measured_keys; ++key) {
        char byte = char('a' + key % 16);  // never Q, which ends the demo
        auto start = Clock::now();
        if (::write(fd, &byte, 1) != 1 || !read_exactly(fd, 1)) return std::nullopt;
        double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (key >= warm_up_keys) times.push_back(micros);
    }
    std::sort(times.begin(), times.end());
    return times;
}

pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment) {
    pid_t child = ::fork();
    if (child != 0) return child;
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void stop(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

void report(const char* what, const std::vector<double>& times) {
    std::printf("  %-28s median %7.1f us   p90 %7.1f us   p99 %7.1f us\n", what, times[times.size() / 2],
                times[times.size() * 9 / 10], times[times.size() * 99 / 100]);
}

std::optional<std::vector<double>> socat_relay() {
    uint16_t port = free_port();
    std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,nodelay";
    pid_t relay = spawn({"socat", listen, "PIPE"}, {});
    int fd = dial(port);
    std::optional<std::vector<double>> times;
    if (fd >= 0) times = echo_times(fd);
    if (fd >= 0) ::close(fd);
    stop(relay);
    return times;
}

std::optional<std::vector<double>> whole_pc(const std::string& demo) {
    uint16_t port = free_port();
    pid_t pc = spawn({demo}, {"PEST_COM1=listen:" + std::to_string(port), "PEST_DISPLAY=none"});
    int fd = dial(port);
    std::optional<std::vector<double>> times;
    // The telnet offers come first: binary, echo, suppress-go-ahead.
    if (fd >= 0 && read_exactly(fd, 15)) times = echo_times(fd);
    if (fd >= 0) ::close(fd);
    stop(pc);
    return times;
}

}  // namespace

int main() {
    std::string demo = own_folder() + "/../pest-demo";
    if (::access(demo.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "telnet_echo: %s is not built\n", demo.c_str());
        return 1;
    }
    std::printf("Keystroke echo over loopback, %d keys each:\n", measured_keys);
    auto relay = socat_relay();
    auto pc = whole_pc(demo);
    if (!relay || !pc) {
        std::fprintf(stderr, "telnet_echo: %s did not echo every key\n", relay ? "the PC" : "socat");
        return 1;
    }
    report("socat relay (baseline)", *relay);
    report("telnet through the PC", *pc);
    double ratio = (*pc)[pc->size() / 2] / (*relay)[relay->size() / 2];
    std::printf("  ratio of medians: %.2f (allowed %.1f)\n", ratio, allowed_ratio);
    return ratio <= allowed_ratio ? 0 : 1;
}
