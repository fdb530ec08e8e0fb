// The built pestdoor as a board runs it: a door folder on disk, the door
// process, and a caller on a telnet socket or a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/caller_terminal.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

// Every wait of these tests gives up after this long; none is an assertion
// on speed.
constexpr auto patience = std::chrono::seconds(30);

std::string binary(const std::string& name);  // a program of the build folder
bool tool_present(const std::string& name);   // on PATH

// A folder as a board sets one up: PEST.CFG made by pestcfg, a drop file,
// and pest.dat. Removed with everything in it at the end.
class DoorFolder {
  public:
    // `settings` are pestcfg's name=value pairs, after drop_file_path=DOOR.SYS
    // and bulletin_path=PESTBLT.
    explicit DoorFolder(const std::vector<std::string>& settings);
    ~DoorFolder();
    DoorFolder(const DoorFolder&) = delete;
    DoorFolder& operator=(const DoorFolder&) = delete;

    const std::string& path() const { return path_; }
    // One more configuration file made by pestcfg, as for another node;
    // false when pestcfg refuses the settings.
    bool configure(const std::string& name, const std::vector<std::string>& settings) const;
    // Writes the file `name` (a path below the folder), making its folders.
    void write(const std::string& name, const std::string& bytes) const;
    // The file's bytes, its name matched whatever its case, as DOS does;
    // "" when there is none.
    std::string read(const std::string& name) const;
    bool has(const std::string& name) const;

  private:
    std::string path_;
};

// A DOOR.SYS of 31 lines for JOHN CALLER of TAMPA, FL, with ANSI, on COM1
// (port 0: a local call), with `minutes_left`.
std::string door_sys(int port = 1, int minutes_left = 60,
                     const std::string& caller = "JOHN CALLER");

// The 426 bytes of one pest.dat record: first and last name, data phone,
// owner and entry date at their offsets, "N/A" in the other fixed fields.
std::string pest_record(const std::string& first, const std::string& last,
                        const std::string& data_phone, const std::string& entered_by,
                        const std::string& entry_date);
// `text` with blanks after it up to `width`, as "%-*s" writes it.
std::string padded(const std::string& text, size_t width);

// pestdoor started in a folder with its settings in the environment.
class DoorProcess {
  public:
    // Standard input and output are `stdin_fd`/`stdout_fd` (or /dev/null when
    // -1); standard error is kept for `notices`; `handed_fd`, when given, is
    // the door's descriptor 3, as a board hands over a caller's socket.
    DoorProcess(const DoorFolder& folder, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, int stdin_fd = -1,
                int stdout_fd = -1, int handed_fd = -1);
    ~DoorProcess();
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reads standard error until it holds `text`; false at the time limit or its end.
    bool notice_shows(const std::string& text);
    const std::string& notices() const { return notices_; }
    // The port a `listen:0` line waits on, from its notice; 0 if none came.
    int listening_port();
    // The exit code, or -1 when the door did not end in time (it is then
    // killed) or ended by a signal.
    int exit_code();

  private:
    pid_t pid_ = -1;
    int errors_ = -1;
    std::string notices_;
    int status_ = -1;
};

// How the caller's telnet client answers the door's questions about the
// terminal (TERMINAL-TYPE and NAWS).
struct TelnetClient {
    enum class Type {
        silent,   // answers nothing
        refuses,  // WONT to both
        names,    // WILL, and `name` when asked; the window when `columns` is set
    };
    Type type = Type::silent;
    std::string name;
    int columns = 0, rows = 0;
};

// A caller's end of the line: telnet commands taken out, the rest rendered
// by the caller's terminal, whose answers go back on the line.
class Caller {
  public:
    // `telnet`: the line speaks telnet, so answers and IAC IAC are decoded.
    // The screen has the rows of the window the client reports, else 25.
    Caller(int fd, bool telnet, TelnetClient client = {},
           pest_test::TerminalKind kind = pest_test::TerminalKind::bbs);
    ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;

    // Reads until the screen shows `text`; false at the time limit or when
    // the line closes.
    bool sees(const std::string& text);
    // Reads until what the line brought since `from` (an offset in
    // `received`) holds `text`; false at the time limit or when the line closes.
    bool receives(const std::string& text, size_t from);
    // Keys as a terminal sends them; CR goes out as CR NUL on telnet.
    void types(const std::string& keys);
    // Reads until the door closes the line.
    bool hung_up();
    // Closes the caller's end: the caller hangs up.
    void hang_up();

    pest_test::CallerTerminal screen;
    std::string received;  // everything shown, in order

  private:
    bool read_some();
    void decode(uint8_t byte, std::string& out);
    void asked(uint8_t verb, uint8_t option);
    void subnegotiation_ended();
    void send(const std::string& bytes);

    int fd_;
    bool telnet_;
    TelnetClient client_;
    int state_ = 0;
    uint8_t verb_ = 0;
    std::string subnegotiation_;
    bool closed_ = false;
};

// Waits for `prompt` on the caller's screen, then types `keys`.
testing::AssertionResult answers(Caller& caller, const std::string& prompt,
                                 const std::string& keys);

}  // namespace e2e
