// Start of the built door to the first byte of its title screen on the
// caller's line, against a program that only writes one byte, in the same run.
//
// The caller's line is one end of a socket pair handed to the door as
// PEST_COM1=fd:3, the way a board hands over its socket. The run fails when
// the door's median is above 20 ms.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int runs = 30;
constexpr double allowed_ms = 20.0;

using Clock = std::chrono::steady_clock;

std::string own_folder() {
    char path[4096] = {};
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? size_t(length) : 0);
    return text.substr(0, text.rfind('/'));
}

// A door folder with its configuration, a DOOR.SYS for a caller on COM1 and
// an empty list.
std::optional<std::string> door_folder(const std::string& pestcfg) {
    char name[] = "/tmp/pest-start-XXXXXX";
    if (::mkdtemp(name) == nullptr) return std::nullopt;
    std::string folder = name;
    std::string command = "cd " + folder + " && " + pestcfg +
                          " PEST.CFG create drop_file_path=DOOR.SYS 'sysop_name=THE SYSOP' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    std::ofstream drop(folder + "/DOOR.SYS", std::ios::binary);
    for (const char* line : {"COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN CALLER", "TAMPA, FL",
                             "000-000-0000", "000-000-0000", "", "100", "1", "01/01/94", "3600", "60", "GR", "24",
                             "Y", "", "", "", "1", "", "", "", "", ""})
        drop << line << "\r\n";
    std::ofstream(folder + "/pest.dat").close();
    return folder;
}

// Milliseconds from starting `argv` in `folder` to the first byte on the
// line it gets as descriptor 3.
std::optional<double> first_byte_ms(const std::string& folder, const std::vector<std::string>& argv) {
    int line[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return std::nullopt;
    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::chdir(folder.c_str());
        ::setenv("PEST_COM1", "fd:3", 1);
        ::setenv("PEST_DISPLAY", "none", 1);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::dup2(line[1], 3);
        std::vector<char*> words;
        for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
        words.push_back(nullptr);
        ::execvp(words[0], words.data());
        ::_exit(127);
    }
    ::close(line[1]);
    pollfd entry{line[0], POLLIN, 0};
    std::optional<double> ms;
    char byte;
    if (::poll(&entry, 1, 5000) == 1 && ::read(line[0], &byte, 1) == 1)
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(line[0]);
    return ms;
}

std::optional<double> median_ms(const std::string& folder, const std::vector<std::string>& argv) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto ms = first_byte_ms(folder, argv);
        if (!ms) return std::nullopt;
        times.push_back(*ms);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    std::string build = own_folder() + "/..";
    auto folder = door_folder(build + "/pestcfg");
    if (!folder) {
        std::fprintf(stderr, "door_start: cannot prepare a door folder with %s/pestcfg\n", build.c_str());
        return 1;
    }
    auto baseline = median_ms(*folder, {"sh", "-c", "printf x >&3"});
    auto door = median_ms(*folder, {build + "/pestdoor", "PEST.CFG"});
    std::system(("rm -rf " + *folder).c_str());
    if (!baseline || !door) {
        std::fprintf(stderr, "door_start: %s sent nothing\n", door ? "the baseline" : "the door");
        return 1;
    }
    std::printf("Start to the first byte on the caller's line, median of %d runs:\n", runs);
    std::printf("  a shell writing one byte (baseline)  %6.2f ms\n", *baseline);
    std::printf("  the door's title screen              %6.2f ms (allowed %.0f ms)\n", *door, allowed_ms);
    return *door <= allowed_ms ? 0 : 1;
}
