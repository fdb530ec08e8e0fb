// The built pestdoor on a socket handed over as fd:3: its start (from the
// fork to the title's first byte), system calls per screen burst and peak
// memory, each against a baseline measured in the same run.
//
// Baselines: for the start, `printf` started the same way writing one byte
// to the socket; for the burst, one write per byte, which is what an unbatched
// line would cost; for memory, a plain program (printf) started the same way
// and writing one byte to the same kind of socket, the floor that process
// start and the C library set on this machine. The run fails when a burst
// takes more than one write per 16 bytes, when the door's median start takes
// 20 ms or more, or when the door's peak memory passes 8 MiB.
//
// The socket is a local packet socket, so that each read here takes exactly
// what one system call of the door sent: the reads count the door's writes
// without tracing it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double bytes_per_write_floor = 16.0;
constexpr long memory_limit_kib = 8 * 1024;
constexpr double start_limit_ms = 20.0;
constexpr int starts = 21;

std::string own_folder() {
    char path[4096] = {};
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? size_t(length) : 0);
    return text.substr(0, text.rfind('/'));
}

// A door folder: PEST.CFG by pestcfg, a DOOR.SYS for a caller on COM1, an
// empty list.
std::optional<fs::path> door_folder(const std::string& pestcfg) {
    std::string pattern = (fs::temp_directory_path() / "pest-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    fs::path folder = pattern;
    std::string command =
        "cd '" + folder.string() + "' && '" + pestcfg +
        "' PEST.CFG create drop_file_path=DOOR.SYS bulletin_path=PESTBLT >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    const char* lines[] = {"COM1:",    "38400",       "8",         "1",  "38400", "Y", "N",   "N",
                           "N",        "JOHN CALLER", "TAMPA, FL", "",   "",      "",  "100", "1",
                           "01/01/94", "3600",        "60",        "GR", "24",    "Y", "",    "",
                           "",         "7",           "",          "",   "",      "",  ""};
    std::ofstream drop(folder / "DOOR.SYS", std::ios::binary);
    for (const char* line : lines) drop << line << "\r\n";
    std::ofstream(folder / "pest.dat").close();
    return folder;
}

struct Child {
    pid_t pid = -1;
    int line = -1;  // our end of the socket
};

// `program` in `folder` with its end of a new socket pair as descriptor 3
// and, for the baseline, as standard output too.
Child spawn(const std::vector<std::string>& command, const fs::path& folder,
            bool socket_is_stdout) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) return {};
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(socket_is_stdout ? pair[1] : null, 1);
        ::dup2(null, 2);
        ::dup2(pair[1], 3);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("PEST_COM1", "fd:3", 1);
        ::setenv("PEST_DISPLAY", "none", 1);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pair[1]);
    child.line = pair[0];
    return child;
}

// Reads until `text` has come (or, when empty, the first byte), counting the
// packets in `reads`; false after a few seconds without it.
bool read_until(int fd, std::string& received, const std::string& text, long* reads = nullptr) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (text.empty() ? received.empty() : received.find(text) == std::string::npos) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd entry{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, int(left)) <= 0) return false;
        static char buffer[1 << 16];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        received.append(buffer, size_t(got));
        if (reads != nullptr) ++*reads;
    }
    return true;
}

// The child's peak resident memory in KiB; it is killed first unless it ended.
long finish(Child& child, bool kill_it) {
    if (kill_it) ::kill(child.pid, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(child.pid, &status, 0, &usage);
    ::close(child.line);
    return usage.ru_maxrss;
}

// Milliseconds from the fork of `command` to the first byte on its line, the
// median of `starts`; -1 when one never wrote.
double median_start_ms(const std::vector<std::string>& command, const fs::path& folder,
                       bool socket_is_stdout) {
    std::vector<double> taken;
    for (int i = 0; i < starts; ++i) {
        auto began = Clock::now();
        Child child = spawn(command, folder, socket_is_stdout);
        std::string first;
        bool wrote = read_until(child.line, first, "");
        taken.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        finish(child, true);
        if (!wrote) return -1;
    }
    std::sort(taken.begin(), taken.end());
    return taken[taken.size() / 2];
}

}  // namespace

int main() {
    std::string door = own_folder() + "/../pestdoor";
    std::string pestcfg = own_folder() + "/../pestcfg";
    if (::access(door.c_str(), X_OK) != 0 || ::access(pestcfg.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "door_process: %s or pestcfg is not built\n", door.c_str());
        return 1;
    }
    std::optional<fs::path> folder = door_folder(pestcfg);
    if (!folder) {
        std::fprintf(stderr, "door_process: cannot set up a door folder\n");
        return 1;
    }
    int failures = 0;

    // One visit: the main menu's burst, then the caller quits.
    Child visit = spawn({door, "PEST.CFG"}, *folder, false);
    std::string received;
    bool ok = read_until(visit.line, received, "> to continue  ");
    size_t bytes_before = received.size();
    long writes = 0;
    if (ok)
        ok = ::write(visit.line, "\r", 1) == 1 &&
             read_until(visit.line, received, "Pest List Command? > ", &writes);
    size_t burst = received.size() - bytes_before;
    if (ok)
        ok = ::write(visit.line, "q", 1) == 1 &&
             read_until(visit.line, received, "Quit to BBS? (Y/n) > ");
    if (ok)
        ok = ::write(visit.line, "\r", 1) == 1 && read_until(visit.line, received, "returning to");
    long door_memory = finish(visit, !ok);
    if (!ok) {
        std::fprintf(stderr, "door_process: the visit did not go through\n");
        return 1;
    }
    double bytes_per_write = writes > 0 ? double(burst) / double(writes) : double(burst);
    std::printf("The main menu's burst to the socket:\n");
    std::printf("  one write per byte (baseline) %6zu writes\n", burst);
    std::printf("  pestdoor                      %6ld writes, %.0f bytes each   (at least %.0f)\n",
                writes,
                bytes_per_write,
                bytes_per_write_floor);
    if (bytes_per_write < bytes_per_write_floor) ++failures;

    Child floor = spawn({"printf", "x"}, *folder, true);
    std::string ignored;
    read_until(floor.line, ignored, "");
    long floor_memory = finish(floor, false);
    std::printf("Peak resident memory:\n");
    std::printf("  printf (baseline)            %7.2f MiB\n", double(floor_memory) / 1024.0);
    std::printf("  pestdoor, a whole visit      %7.2f MiB   (allowed %.0f MiB)\n",
                double(door_memory) / 1024.0,
                double(memory_limit_kib) / 1024.0);
    if (door_memory > memory_limit_kib) ++failures;

    double door_start = median_start_ms({door, "PEST.CFG"}, *folder, false);
    double floor_start = median_start_ms({"printf", "x"}, *folder, true);
    std::printf("Start to the first byte, median of %d:\n", starts);
    std::printf("  printf (baseline)            %7.2f ms\n", floor_start);
    std::printf("  pestdoor, to the title       %7.2f ms   (allowed %.0f ms)\n",
                door_start,
                start_limit_ms);
    if (door_start < 0 || door_start >= start_limit_ms) ++failures;

    std::error_code error;
    fs::remove_all(*folder, error);
    return failures == 0 ? 0 : 1;
}
