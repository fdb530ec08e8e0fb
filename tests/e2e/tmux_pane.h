// A program at a real terminal: a tmux pane of 80 columns (and 25 rows unless
// told) that a test types into and reads back.
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace host_test {

inline std::string run_command(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buffer;
    while (size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), got);
    ::pclose(pipe);
    return out;
}

inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

class TmuxPane {
  public:
    // Runs `command` through sh in a new pane of `columns` x `rows` with the
    // locale `lang` (a UTF-8 one unless told).
    explicit TmuxPane(const std::string& command, int columns = 80, int rows = 25,
                      const std::string& lang = "C.UTF-8") {
        static int count = 0;
        server_ = "pest-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        run_command(tmux() + " new-session -d -x " + std::to_string(columns) + " -y " +
                    std::to_string(rows) + " -e LANG=" + lang + " " + shell_quoted(command) +
                    " 2>&1");
    }
    ~TmuxPane() { run_command(tmux() + " kill-server 2>/dev/null"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // The pane's text, or with its colours as escape sequences.
    std::string capture(bool with_colours = false) const {
        return run_command(tmux() + " capture-pane -p" + (with_colours ? " -e" : "") +
                           " 2>/dev/null");
    }

    void send_keys(const std::string& keys) const { run_command(tmux() + " send-keys " + keys); }

    // The terminal resized, as a sysop drags its window.
    void resize(int columns, int rows) const {
        run_command(tmux() + " resize-window -x " + std::to_string(columns) + " -y " +
                    std::to_string(rows));
    }

    // From now on, every byte the program writes to its terminal is appended
    // to the file at `path`.
    void record_output(const std::string& path) const {
        run_command(tmux() + " pipe-pane -o " + shell_quoted("cat >> " + shell_quoted(path)));
    }

    // Whether a full-screen program still holds the terminal's alternate screen.
    bool alternate_screen_on() const {
        return run_command(tmux() + " display -p '#{alternate_on}'") == "1\n";
    }

    // Whether the terminal has rung its bell since the pane started.
    bool bell_rung() const {
        return run_command(tmux() + " display -p '#{window_bell_flag}'") == "1\n";
    }

    // Polls for the bell for up to twenty seconds.
    bool wait_for_bell() const {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!bell_rung() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return bell_rung();
    }

    // Polls the pane until it shows `text`, for up to twenty seconds.
    bool wait_for(const std::string& text, bool with_colours = false) const {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < limit) {
            if (capture(with_colours).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

  private:
    std::string tmux() const { return "tmux -L " + server_ + " -f /dev/null"; }
    std::string server_;
};

inline std::string binary(const std::string& name) {
    const char* folder = std::getenv("PESTDOOR_BUILD_DIR");
    return std::string(folder ? folder : PEST_BINARY_DIR) + "/" + name;
}

}  // namespace host_test
