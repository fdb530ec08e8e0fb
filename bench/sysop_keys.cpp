// Keys at the sysop's terminal: the built pestdoor in a tmux pane, a local
// call as `make run` starts one and a call with a telnet caller connected,
// against `cat` in a pane of the same tmux server.
//
// The bench is a tmux control client: it sends each key with send-keys and
// times it to the pane's change (tmux's %output for the pane) after which
// tmux's copy of the pane shows the key's own effect (the cursor moved, the
// status rows changed), not an earlier key's drawn late: the figure is what
// a sysop sees, from the key to the screen. Keys go to cat and the door in
// turn. At the door a digit and a Backspace alternate at "Enter Record
// Number > ", so the field never fills; with the caller on the line, Alt-H
// also pages the status line, which only the sysop's screen shows.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/door_rig.h"
#include "tests/door/drop_file_builders.h"

namespace {

constexpr int warm_up_keys = 20;
constexpr int measured_keys = 200;
constexpr double goal_median_over_cat_ms = 40.0;
constexpr double goal_slowest_ms = 150.0;
constexpr int patience_ms = 10000;
// The rest of a key's output has come once the pane is this long quiet.
constexpr int settle_ms = 10;
// The door runs in the server's first pane.
const std::string door_pane = "%0";

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tmux server of the bench's own with one control client: commands in,
// notifications out.
class TmuxControl {
  public:
    // The server's first pane runs `command` through sh, 80 x 25.
    explicit TmuxControl(const std::string& command) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        // A server of its own each time: the last one may still be ending.
        static int servers = 0;
        server_ = "pest-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++servers);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(in[1]);
            ::close(out[0]);
            const std::vector<std::string> words = {"tmux",
                                                    "-L",
                                                    server_,
                                                    "-f",
                                                    "/dev/null",
                                                    "-C",
                                                    "new-session",
                                                    "-x",
                                                    "80",
                                                    "-y",
                                                    "25",
                                                    "-e",
                                                    "LANG=C.UTF-8",
                                                    command};
            std::vector<char*> argv;
            for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        commands_ = in[1];
        notices_ = out[0];
        // A control client has no size of its own until it sets one; tmux's
        // own status line would take a row of it.
        run("set -g status off");
        run("refresh-client -C 80x25");
    }
    // The server ends with its panes; the client, once the server has
    // taken the command, with it.
    ~TmuxControl() {
        run("kill-server");
        while (notices_ >= 0 && next_line(patience_ms)) {
        }
        if (commands_ >= 0) ::close(commands_);
        if (notices_ >= 0) ::close(notices_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    TmuxControl(const TmuxControl&) = delete;
    TmuxControl& operator=(const TmuxControl&) = delete;

    bool open() const { return pid_ > 0 && commands_ >= 0; }

    void run(const std::string& command) {
        if (commands_ < 0) return;
        std::string line = command + "\n";
        [[maybe_unused]] ssize_t written = ::write(commands_, line.data(), line.size());
    }

    // A second window whose pane runs `command`; its pane id ("%1").
    std::string new_pane(const std::string& command) {
        run("new-window -d -P -F 'pane=#{pane_id}' " + quoted(command));
        auto line = next_line_with("pane=", patience_ms);
        return line ? line->substr(line->find("pane=") + 5) : std::string();
    }

    // Reads notifications until pane `pane` has put out `text` (after what
    // earlier calls took); false after the patience.
    bool pane_shows(const std::string& pane, const std::string& text) {
        for (;;) {
            if (size_t at = output_[pane].find(text); at != std::string::npos) {
                output_[pane].erase(0, at + text.size());
                return true;
            }
            if (!next_line(patience_ms)) return false;
        }
    }

    // Waits until no notification has come for a while; false if none ever stops.
    bool settled() {
        for (int i = 0; i < 1000; ++i)
            if (!next_line(settle_ms)) return true;
        return false;
    }

    void send_key(const std::string& pane, const std::string& key) {
        run("send-keys -t " + pane + " " + key);
    }

    // The pane's cursor column, as tmux's copy of its screen has it.
    std::optional<int> cursor_column(const std::string& pane) {
        run("display -p -t " + pane + " 'cursor=#{cursor_x}'");
        auto line = next_line_with("cursor=", patience_ms);
        if (!line) return std::nullopt;
        return std::atoi(line->c_str() + line->find("cursor=") + 7);
    }

    // Rows `first` to `last` (0-based) of the pane, as tmux's copy of its
    // screen has them.
    std::optional<std::string> rows(const std::string& pane, int first, int last) {
        run("capture-pane -p -t " + pane + " -S " + std::to_string(first) + " -E " +
            std::to_string(last));
        if (!next_line_with("%begin", patience_ms)) return std::nullopt;
        std::string text;
        while (auto line = next_line(patience_ms)) {
            if (line->rfind("%end", 0) == 0 || line->rfind("%error", 0) == 0) return text;
            text += *line + "\n";
        }
        return std::nullopt;
    }

    // Milliseconds from the key sent to the pane's change after which
    // `reached` holds: the key's own effect, not an earlier key's drawn late.
    // Then waits for the pane to be quiet.
    template <typename Reached>
    std::optional<double> key_until(const std::string& pane, const std::string& key,
                                    Reached reached) {
        output_[pane].clear();
        auto start = bench::Clock::now();
        send_key(pane, key);
        for (;;) {
            while (output_[pane].empty()) {
                if (!next_line(patience_ms)) return std::nullopt;
            }
            output_[pane].clear();
            std::optional<bool> done = reached();
            if (!done) return std::nullopt;
            if (*done) break;
        }
        double ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
        while (next_line(settle_ms)) {
        }
        return ms;
    }

    // The key's time until the pane's cursor stands at `column`.
    std::optional<double> key_to_cursor(const std::string& pane, const std::string& key,
                                        int column) {
        return key_until(pane, key, [&]() -> std::optional<bool> {
            auto at = cursor_column(pane);
            if (!at) return std::nullopt;
            return *at == column;
        });
    }

  private:
    // One notification line; %output lines add their pane's bytes.
    std::optional<std::string> next_line(int timeout_ms) {
        for (;;) {
            if (size_t end = buffered_.find('\n'); end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                take_output(line);
                return line;
            }
            pollfd entry{notices_, POLLIN, 0};
            if (::poll(&entry, 1, timeout_ms) <= 0) return std::nullopt;
            char buffer[4096];
            ssize_t got = ::read(notices_, buffer, sizeof buffer);
            if (got <= 0) return std::nullopt;
            buffered_.append(buffer, size_t(got));
        }
    }

    std::optional<std::string> next_line_with(const std::string& text, int timeout_ms) {
        while (auto line = next_line(timeout_ms))
            if (line->find(text) != std::string::npos) return line;
        return std::nullopt;
    }

    // "%output %N bytes", the bytes with octal escapes for control
    // characters and the backslash.
    void take_output(const std::string& line) {
        const std::string mark = "%output ";
        if (line.rfind(mark, 0) != 0) return;
        size_t space = line.find(' ', mark.size());
        if (space == std::string::npos) return;
        std::string& out = output_[line.substr(mark.size(), space - mark.size())];
        for (size_t i = space + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 3 < line.size()) {
                out +=
                    char((line[i + 1] - '0') * 64 + (line[i + 2] - '0') * 8 + (line[i + 3] - '0'));
                i += 3;
            } else {
                out += line[i];
            }
        }
    }

    std::string server_;
    pid_t pid_ = -1;
    int commands_ = -1;
    int notices_ = -1;
    std::string buffered_;
    std::map<std::string, std::string> output_;
};

struct Figures {
    std::vector<double> door, cat;
};

// Keys at cat's pane and the door's in turn, the first `warm_up_keys` of
// each not counted. Cat gets a character and a Backspace in turn, so its
// cursor moves one column right and back; `door_key` (i) times the door's
// key number i.
template <typename DoorKey>
bool measure(TmuxControl& tmux, const std::string& cat_pane, DoorKey door_key, Figures& figures) {
    auto cat_column = tmux.cursor_column(cat_pane);
    if (!cat_column) return false;
    for (int i = 0; i < warm_up_keys + measured_keys; ++i) {
        bool forward = i % 2 == 0;
        auto at_cat =
            tmux.key_to_cursor(cat_pane, forward ? "x" : "BSpace", *cat_column + (forward ? 1 : 0));
        if (!at_cat) return false;
        std::optional<double> at_door = door_key(i);
        if (!at_door) return false;
        if (i < warm_up_keys) continue;
        figures.cat.push_back(*at_cat);
        figures.door.push_back(*at_door);
    }
    return true;
}

// At the door's record number prompt a digit and a Backspace in turn, so
// its cursor too moves one column right and back.
bool measure_line_editor(TmuxControl& tmux, const std::string& door_pane,
                         const std::string& cat_pane, Figures& figures) {
    auto door_column = tmux.cursor_column(door_pane);
    if (!door_column) return false;
    return measure(
        tmux,
        cat_pane,
        [&](int i) {
            bool forward = i % 2 == 0;
            return tmux.key_to_cursor(
                door_pane, forward ? "7" : "BSpace", *door_column + (forward ? 1 : 0));
        },
        figures);
}

// Alt-H at the door pages its status line (rows 24 and 25), which only the
// sysop sees.
bool measure_status_pages(TmuxControl& tmux, const std::string& door_pane,
                          const std::string& cat_pane, Figures& figures) {
    constexpr int status_first_row = 23, status_last_row = 24;
    return measure(
        tmux,
        cat_pane,
        [&](int) -> std::optional<double> {
            auto before = tmux.rows(door_pane, status_first_row, status_last_row);
            if (!before) return std::nullopt;
            return tmux.key_until(door_pane, "M-h", [&]() -> std::optional<bool> {
                auto now = tmux.rows(door_pane, status_first_row, status_last_row);
                if (!now) return std::nullopt;
                return *now != *before;
            });
        },
        figures);
}

bool report(const char* what, Figures& figures) {
    double door_median = bench::median(figures.door);
    double cat_median = bench::median(figures.cat);
    double slowest = bench::quantile(figures.door, 1.0);
    bool met = door_median - cat_median <= goal_median_over_cat_ms && slowest <= goal_slowest_ms;
    std::printf("  %-22s door median %7.2f ms, slowest %7.2f ms; cat median %6.2f ms, slowest "
                "%6.2f ms\n",
                what,
                door_median,
                slowest,
                cat_median,
                bench::quantile(figures.cat, 1.0));
    std::printf("  %-22s goal: median within %.0f ms of cat's, none over %.0f ms  %s\n",
                "",
                goal_median_over_cat_ms,
                goal_slowest_ms,
                met ? "met" : "NOT MET");
    return met;
}

// The door in a pane at its record number prompt: the title passed and "3"
// typed at the main menu, all at the sysop's terminal.
bool reach_record_prompt(TmuxControl& tmux, const std::string& pane) {
    if (!tmux.pane_shows(pane, "continue")) return false;
    tmux.send_key(pane, "Enter");
    if (!tmux.pane_shows(pane, "Command")) return false;
    tmux.send_key(pane, "3");
    // The prompt is whole once the pane is quiet.
    return tmux.pane_shows(pane, "Number") && tmux.settled();
}

bool local_call(Figures& figures) {
    bench::DoorFolder folder(10);
    if (!folder.ready()) return false;
    // DOOR.SYS as `make run` writes it: port 0, a local call.
    std::ofstream(folder.path() + "/DOOR.SYS", std::ios::binary)
        << drop_files::crlf_lines(drop_files::door_sys_lines(31, {{1, "COM0:"}}));
    TmuxControl tmux("cd " + quoted(folder.path()) + " && exec " +
                     quoted(bench::build_folder() + "/pestdoor") + " PEST.CFG");
    if (!tmux.open()) return false;
    std::string cat = tmux.new_pane("exec cat");
    return !cat.empty() && reach_record_prompt(tmux, door_pane) &&
           measure_line_editor(tmux, door_pane, cat, figures);
}

bool call_with_caller(Figures& figures, Figures& status_pages) {
    bench::DoorFolder folder(10);
    if (!folder.ready()) return false;
    uint16_t port = bench::free_port();
    TmuxControl tmux("cd " + quoted(folder.path()) +
                     " && PEST_COM1=listen:" + std::to_string(port) + " exec " +
                     quoted(bench::build_folder() + "/pestdoor") + " PEST.CFG 2>/dev/null");
    if (!tmux.open()) return false;
    bench::Line caller(bench::dial(port));
    if (!caller.open() || !caller.wait_for("> to continue")) return false;
    std::string cat = tmux.new_pane("exec cat");
    if (cat.empty() || !reach_record_prompt(tmux, door_pane)) return false;
    // Between the two the caller's end reads what came, so the line never
    // backs up.
    return measure_line_editor(tmux, door_pane, cat, figures) &&
           caller.wait_for("Enter Record Number > ") &&
           measure_status_pages(tmux, door_pane, cat, status_pages);
}

}  // namespace

int main() {
    if (!bench::tool_present("tmux")) {
        std::fprintf(stderr, "sysop_keys: tmux is not installed\n");
        return 1;
    }
    std::printf("Keys at the sysop's terminal under tmux, from send-keys to the pane's change, "
                "%d keys each:\n",
                measured_keys);
    Figures local, with_caller, status_pages;
    if (!local_call(local)) {
        std::fprintf(stderr, "sysop_keys: the local call did not answer its keys\n");
        return 1;
    }
    bool met = report("local call", local);
    if (!call_with_caller(with_caller, status_pages)) {
        std::fprintf(stderr, "sysop_keys: the call with a telnet caller did not answer its keys\n");
        return 1;
    }
    met = report("telnet caller on line", with_caller) && met;
    met = report("caller on line, Alt-H", status_pages) && met;
    return met ? 0 : 1;
}
