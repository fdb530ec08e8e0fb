// The built pestdoor as the benchmarks run it: a door folder, the door on a
// loopback telnet line, its caller's socket, and the CPU clocks of processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

std::string build_folder();  // where this benchmark's build put pestdoor

// A folder as a board sets one up: PEST.CFG by pestcfg (the caller JOHN
// CALLER is the sysop, no edit password), a DOOR.SYS for him on COM1, and a
// pest.dat of `records` records. Removed at the end.
class DoorFolder {
  public:
    explicit DoorFolder(int records);
    ~DoorFolder();
    DoorFolder(const DoorFolder&) = delete;
    DoorFolder& operator=(const DoorFolder&) = delete;

    bool ready() const { return ready_; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    bool ready_ = false;
};

// `count` whole pest.dat records, each with its own name and phone number.
std::string pest_records(int count);

// A process started with its standard streams on /dev/null.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            const std::string& folder = "");
void stop(pid_t process);

// A process's CPU time so far, in milliseconds, from its CPU clock.
double cpu_ms(pid_t process);
// The processes that `process` started and that still run.
std::vector<pid_t> children(pid_t process);

// Runs this process, and what it starts from now on, on the given CPUs only
// (empty: on all of them again); false when the system refuses.
bool run_on_cpus(const std::vector<int>& cpus);
// The same for another process, which then runs on `cpus` only.
bool run_on_cpus(pid_t process, const std::vector<int>& cpus);
// How often it has gone to sleep so far (voluntary context switches).
long sleeps(pid_t process);

uint16_t free_port();
int dial(uint16_t port);  // -1 when nobody answers within seconds

// A caller's end of a socket: what it received, keys it sends.
class Line {
  public:
    explicit Line(int fd) : fd_(fd) {}
    ~Line();
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool open() const { return fd_ >= 0; }
    // Reads until `text` has come after what earlier waits consumed; false
    // after seconds without it.
    bool wait_for(const std::string& text);
    // Reads exactly `count` bytes more.
    bool read_bytes(size_t count);
    bool send(const std::string& bytes);
    size_t received() const { return received_.size(); }

  private:
    bool read_some(int timeout_ms);

    int fd_;
    std::string received_;
    size_t consumed_ = 0;
};

// pestdoor in `folder` with its COM1 listening on a loopback port, and its
// caller dialled in.
class DoorOnTelnet {
  public:
    explicit DoorOnTelnet(const DoorFolder& folder);
    ~DoorOnTelnet();
    DoorOnTelnet(const DoorOnTelnet&) = delete;
    DoorOnTelnet& operator=(const DoorOnTelnet&) = delete;

    pid_t pid() const { return pid_; }
    Line& caller() { return *caller_; }
    // Through the title to the main menu's prompt.
    bool reach_main_menu();
    // A key as a telnet terminal sends it: CR as CR NUL.
    bool type(const std::string& keys);

  private:
    pid_t pid_ = -1;
    std::unique_ptr<Line> caller_;
};

// A socat relay on a loopback port that echoes through `cat`, the floor
// for moving bytes between two sockets on this machine.
class Relay {
  public:
    Relay();
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    pid_t pid() const { return pid_; }
    Line& caller() { return *caller_; }
    // The CPU time of socat and of the cat it started for the caller, once
    // bytes have been there and back.
    double cpu_ms();
    // Socat and its cat never on the same CPU: socat on the first, third...
    // of `cpus` (empty: of all the machine's), cat on the others; false when
    // the system refuses or cat is not there.
    bool keep_apart(std::vector<int> cpus);

  private:
    pid_t cat();

    pid_t pid_ = -1;
    pid_t cat_ = -1;
    std::unique_ptr<Line> caller_;
};

bool tool_present(const std::string& name);

// Sorted samples and their quantiles.
double median(std::vector<double>& samples);
double quantile(std::vector<double>& samples, double q);

// One line of a benchmark's table, and whether the goal is met.
bool report_ratio(const char* what, double door, double baseline, const char* unit,
                  double goal_ratio);

}  // namespace bench
