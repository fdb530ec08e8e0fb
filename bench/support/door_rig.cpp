// The built pestdoor as the benchmarks run it.
#include "bench/support/door_rig.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "app/pest_record.h"
#include "tests/support/loopback.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

// Limit for the dial and for waits on a line, in milliseconds. wait_for spends it once over its
// whole wait, read_bytes afresh on each read.
constexpr int patience_ms = 10000;

// The door reads this file by line position, so an empty string still holds its place and no entry
// can be dropped or moved.
const char* const door_sys_lines[] = {
    "COM1:",    "38400",       "8",         "1",  "38400", "Y", "N",   "N",
    "N",        "JOHN CALLER", "TAMPA, FL", "",   "",      "",  "100", "1",
    "01/01/94", "3600",        "60",        "GR", "24",    "Y", "",    "",
    "",         "7",           "",          "",   "",      "",  ""};

// BENCH_DOOR_WRAP, when set, comes before the door's command line, split at
// spaces: a profiler such as `valgrind --tool=callgrind` then runs the door
// as the benchmark drives it. (Not PEST_: the door refuses settings it does
// not know.)
std::vector<std::string> wrapped(const std::vector<std::string>& command) {
    const char* wrap = std::getenv("BENCH_DOOR_WRAP");
    if (wrap == nullptr) return command;
    std::istringstream text(wrap);
    // Splitting goes by white space alone, quotes included, so no single argument of the wrapper
    // can hold a space. A variable set but empty adds no words.
    std::vector<std::string> words{std::istream_iterator<std::string>(text), {}};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

}  // namespace

std::string build_folder() {
    char path[4096] = {};
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink ends its result with no zero byte, so the length it returns bounds the text; a
    // failed call gives an empty folder name.
    std::string text(path, length > 0 ? size_t(length) : 0);
    text = text.substr(0, text.rfind('/'));  // .../build/bench
    return text.substr(0, text.rfind('/'));  // .../build
}

// First names count up while last names count down, so the two orders differ: of 100 records the
// first is PEST0 CALLER100 and the last PEST99 CALLER1. The same count gives the same bytes on
// each call.
std::string pest_records(int count) {
    std::string bytes;
    bytes.reserve(size_t(count) * pest_record_size);
    for (int i = 0; i < count; ++i) {
        PestRecord record{};
        char text[32];
        std::snprintf(text, sizeof text, "PEST%d", i);
        copy_field(record.first_name, first_name_width, text);
        std::snprintf(text, sizeof text, "CALLER%d", count - i);
        copy_field(record.last_name, last_name_width, text);
        copy_field(record.alias, alias_width, "THE PEST");
        // The remainder keeps the number at four digits: record 10000 gets 0000 again.
        std::snprintf(text, sizeof text, "813-555-%04d", i % 10000);
        copy_field(record.data_phone, phone_width, text);
        copy_field(record.home_phone, phone_width, "N/A");
        copy_field(record.dl_number, dl_number_width, "N/A");
        copy_field(record.entered_by, entered_by_width, "JOHN CALLER");
        copy_field(record.bbs_id, bbs_id_width, "N/A");
        for (auto& comment : record.comment)
            copy_field(
                comment, comment_width, "Floods the message bases with junk after midnight.");
        copy_field(record.entry_date, entry_date_width, "01/01/94");
        // The record's bytes in memory go into the list as they stand, so the struct's layout is
        // the layout of pest.dat.
        bytes.append(reinterpret_cast<const char*>(&record), pest_record_size);
    }
    return bytes;
}

DoorFolder::DoorFolder(int records) {
    std::string pattern = (fs::temp_directory_path() / "pest-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    // Kept before the steps that can fail, so that the destructor removes a half-made folder too;
    // ready_ is set only after the last step.
    path_ = pattern;
    std::string command = "cd '" + path_ + "' && '" + build_folder() +
                          "/pestcfg' PEST.CFG create drop_file_path=DOOR.SYS "
                          "bulletin_path=PESTBLT 'sysop_name=JOHN CALLER' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    std::ofstream drop(fs::path(path_) / "DOOR.SYS", std::ios::binary);
    for (const char* line : door_sys_lines) drop << line << "\r\n";
    std::ofstream list(fs::path(path_) / "pest.dat", std::ios::binary);
    list << pest_records(records);
    ready_ = bool(drop) && bool(list);
}

DoorFolder::~DoorFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

// Returns in the parent only, with the child's pid or -1 when the fork fails. The child ends with
// 126 when it cannot enter the folder and 127 when the program cannot be started, which a caller
// sees as a non-zero status.
pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            const std::string& folder) {
    pid_t child = ::fork();
    if (child != 0) return child;
    // putenv keeps the pointer rather than a copy; the strings live until exec has taken the
    // environment over.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

void stop(pid_t process) {
    // kill takes 0 as the caller's whole process group and -1 as every process it may signal, so a
    // failed spawn must not get that far.
    if (process <= 0) return;
    if (std::getenv("BENCH_DOOR_WRAP") != nullptr) {
        // A profiler writes its figures only when the door ends by itself,
        // as a hang-up signal ends it.
        ::kill(process, SIGTERM);
        // Waits up to 600 times 50 ms, 30 seconds, for the profiler to finish writing; waitpid
        // gives 0 as long as the process still runs.
        for (int wait = 0; wait < 600 && ::waitpid(process, nullptr, WNOHANG) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(process, SIGKILL);
    ::waitpid(process, nullptr, 0);
}

// User and system time of all the process's threads since its start, without its children; callers
// take the difference of two readings. A process that cannot be read gives 0, not an error.
double cpu_ms(pid_t process) {
    clockid_t clock;
    timespec now{};
    if (::clock_getcpuclockid(process, &clock) != 0 || ::clock_gettime(clock, &now) != 0) return 0;
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::vector<pid_t> children(pid_t process) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends meanwhile leaves an empty line, not an error.
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // pid (comm) state ppid ...: the name may hold spaces and brackets.
        size_t after_name = text.rfind(')');
        if (after_name == std::string::npos) continue;
        char state = 0;
        long parent = 0;
        // For "77 (cat) S 42 ..." this reads state S and parent 42, and 77 is found when 42 was
        // asked for.
        if (std::sscanf(text.c_str() + after_name + 1, " %c %ld", &state, &parent) == 2 &&
            parent == process)
            found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

bool run_on_cpus(const std::vector<int>& cpus) { return run_on_cpus(0, cpus); }

// Process 0 is the caller itself. Programs spawned afterwards inherit its CPUs, so a benchmark
// pins itself before it starts the door and the relay.
bool run_on_cpus(pid_t process, const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpus.empty()) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
    } else {
        for (int cpu : cpus) CPU_SET(cpu, &set);
    }
    // The kernel narrows an all-CPUs mask to the CPUs that are there.
    return ::sched_setaffinity(process, sizeof set, &set) == 0;
}

long sleeps(pid_t process) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches at the line's start only; "nonvoluntary_ctxt_switches:" holds the same words
        // further in and must not count.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::strtol(line.c_str() + std::strlen("voluntary_ctxt_switches:"), nullptr, 10);
    }
    return 0;
}

// The socket is closed again so that the program about to start can listen on its port. Nothing
// reserves the number after that, so it is meant for use at once.
uint16_t free_port() {
    pest_test::LoopbackSocket taken = pest_test::bind_loopback(false);
    if (taken.fd >= 0) ::close(taken.fd);
    return taken.port;
}

int dial(uint16_t port) {
    int fd = pest_test::dial_loopback(port, std::chrono::milliseconds(patience_ms));
    if (fd >= 0) {
        // Without this a small write could be held back until the previous one is acknowledged,
        // and keys would reach the door late.
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}

Line::~Line() {
    if (fd_ >= 0) ::close(fd_);
}

// Adds what one read brings to received_. A timeout, an error and a line closed by the other side
// all give false.
bool Line::read_some(int timeout_ms) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, timeout_ms) <= 0) return false;
    char buffer[1 << 16];
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) return false;
    received_.append(buffer, size_t(got));
    return true;
}

// Looks only past consumed_, so each prompt answers one wait even when the same text came earlier.
// With "A> B> " received, two waits for "> " stop after 3 and then 6 characters. The search runs
// over all unconsumed text after each read, so a prompt split between two reads is still found.
bool Line::wait_for(const std::string& text) {
    auto limit = Clock::now() + std::chrono::milliseconds(patience_ms);
    for (;;) {
        size_t found = received_.find(text, consumed_);
        if (found != std::string::npos) {
            consumed_ = found + text.size();
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
        if (left.count() <= 0 || !read_some(int(left.count()))) return false;
    }
}

// Takes the next count bytes whatever they are; any beyond them stay for the next call.
bool Line::read_bytes(size_t count) {
    while (received_.size() < consumed_ + count) {
        if (!read_some(patience_ms)) return false;
    }
    consumed_ += count;
    return true;
}

// A write that takes only part of the bytes counts as a failure; the rest is not sent.
bool Line::send(const std::string& bytes) {
    return ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// The door runs inside the folder, so the folder must outlive this object. A failed start or dial
// is not reported here: reach_main_menu returns false.
DoorOnTelnet::DoorOnTelnet(const DoorFolder& folder) {
    uint16_t port = free_port();
    pid_ = spawn(wrapped({build_folder() + "/pestdoor", "PEST.CFG"}),
                 {"PEST_COM1=listen:" + std::to_string(port), "PEST_DISPLAY=none"},
                 folder.path());
    caller_ = std::make_unique<Line>(dial(port));
}

DoorOnTelnet::~DoorOnTelnet() {
    caller_.reset();
    stop(pid_);
}

bool DoorOnTelnet::reach_main_menu() {
    return caller_->open() && caller_->wait_for("> to continue") && type("\r") &&
           caller_->wait_for("Pest List Command? > ");
}

// Telnet sends a lone carriage return as CR NUL, so "NS\r" goes out as four bytes.
bool DoorOnTelnet::type(const std::string& keys) {
    std::string bytes;
    for (char key : keys) {
        bytes += key;
        if (key == '\r') bytes += '\0';
    }
    return caller_->send(bytes);
}

Relay::Relay() {
    uint16_t port = free_port();
    pid_ = spawn({"socat",
                  "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,nodelay",
                  "EXEC:cat"},
                 {});
    caller_ = std::make_unique<Line>(dial(port));
}

// socat starts cat only once a caller has connected, so the pid is looked up when first needed and
// again until found, then kept.
pid_t Relay::cat() {
    if (cat_ <= 0) {
        std::vector<pid_t> started = children(pid_);
        if (!started.empty()) cat_ = started.front();
    }
    return cat_;
}

// Until cat is found only socat's time counts, so a byte should have made the round trip before
// the first of two readings.
double Relay::cpu_ms() {
    pid_t started = cat();
    return bench::cpu_ms(pid_) + (started > 0 ? bench::cpu_ms(started) : 0);
}

bool Relay::keep_apart(std::vector<int> cpus) {
    pid_t started = cat();
    if (started <= 0) return false;
    if (cpus.empty())
        for (int cpu = 0; cpu < int(std::thread::hardware_concurrency()); ++cpu)
            cpus.push_back(cpu);
    // CPUs are dealt out in turn: 0,1,2,3 gives socat 0 and 2, cat 1 and 3. A single CPU leaves
    // cat none, and the result is false rather than a shared CPU.
    std::vector<int> socat_cpus, cat_cpus;
    for (size_t at = 0; at < cpus.size(); ++at)
        (at % 2 == 0 ? socat_cpus : cat_cpus).push_back(cpus[at]);
    return !cat_cpus.empty() && run_on_cpus(pid_, socat_cpus) && run_on_cpus(started, cat_cpus);
}

// cat is socat's child and not waited for here; it ends at the end of its input once socat is
// gone.
Relay::~Relay() {
    caller_.reset();
    stop(pid_);
}

bool tool_present(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

double quantile(std::vector<double>& samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, size_t(double(samples.size()) * q))];
}

double median(std::vector<double>& samples) { return quantile(samples, 0.5); }

bool report_ratio(const char* what, double door, double baseline, const char* unit,
                  double goal_ratio) {
    // A baseline that is itself a difference of medians can come out zero or negative; the ratio
    // then prints as 0 and the goal counts as not met.
    double ratio = baseline > 0 ? door / baseline : 0;
    bool met = baseline > 0 && ratio <= goal_ratio;
    std::printf("  %-34s door %9.3f %-5s baseline %9.3f %-5s ratio %6.2fx  goal <= %.1fx  %s\n",
                what,
                door,
                unit,
                baseline,
                unit,
                ratio,
                goal_ratio,
                met ? "met" : "NOT MET");
    return met;
}

}  // namespace bench
