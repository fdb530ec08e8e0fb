// The settings that wire the PC to Linux, read from the environment.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class LineKind {
    stdio,
    listen,
    connect,
    fd,
    tty
};

// The caller's terminal: what the line does between the door's code page 437
// and the terminal (host/caller_terminal.h).
enum class TerminalSetting {
    standard,   // not set: automatic on a telnet line, cp437 on any other
    cp437,      // the door's bytes as they are
    utf8,       // code page 437 as UTF-8, a cursor home after each clear
    automatic,  // told by the terminal's type and a probe
};

// What one serial port is wired to, as a line specification names it:
// stdio, listen:[HOST:]PORT, connect:HOST:PORT, fd:N, tty:PATH, each with
// options after commas (telnet, raw; clocal for a tty; cp437, utf8 or auto
// for the caller's terminal on any line).
struct LineSetting {
    LineKind kind = LineKind::stdio;
    std::string host;  // listen, connect
    uint16_t port = 0;
    int fd = -1;       // fd
    std::string path;  // tty
    bool telnet = false;
    bool clocal = false;
    TerminalSetting terminal = TerminalSetting::standard;
};

struct ComSetting {
    int number = 0;  // 1-4
    LineSetting line;
};

// A FOSSIL port, numbered as the door's PORT:F:n names it (1 = the first).
struct FossilSetting {
    int port = 1;
    LineSetting line;
};

struct UartSetting {
    uint16_t base = 0;
    int irq = 0;
    LineSetting line;
};

enum class Display {
    terminal,
    none
};

struct DriveSetting {
    char letter = 'C';
    std::string folder;
};

// The DOOR32.SYS socket: a handed-over descriptor, telnet unless the board
// relays its callers as raw bytes (SSH, rlogin).
inline LineSetting door32_socket_default() {
    LineSetting line;
    line.kind = LineKind::fd;
    line.telnet = true;
    return line;
}

struct Settings {
    std::vector<ComSetting> com;
    std::vector<FossilSetting> fossil;
    std::vector<UartSetting> uarts;
    Display display = Display::terminal;
    std::vector<DriveSetting> drives;  // C is always among them
    std::string log_path;              // PEST_LOG, a Linux path; "" when not set
    // PEST_DOOR32: what the DOOR32.SYS socket speaks; its descriptor comes
    // from the drop file.
    LineSetting door32 = door32_socket_default();
};

// Looks a setting up by name; nullptr when it is not set.
using SettingLookup = std::function<const char*(const char*)>;

// Reads every setting. A malformed or empty one gives nullopt and a message
// in `error` that names the setting and what it should hold.
std::optional<Settings> read_settings(const SettingLookup& lookup, std::string& error);

// Whether every NAME=VALUE entry of the environment whose name begins with
// PEST_ is a setting of the door with a value; if not, a message in `error`
// that names the first unknown or empty one.
bool check_setting_names(const std::vector<std::string>& environment, std::string& error);

// One line specification; `name` is the setting it came from, for messages.
std::optional<LineSetting> parse_line_setting(const std::string& name, const std::string& text,
                                              std::string& error);

}  // namespace host
