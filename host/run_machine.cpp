// Runs a DOS program on a PC that the settings wire to Linux.
#include "host/run_machine.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "host/cp437.h"
#include "host/end_signals.h"
#include "host/exit_codes.h"
#include "host/open_line.h"
#include "host/port_wiring.h"
#include "host/settings.h"
#include "host/sysop_terminal.h"
#include "pc/dos.h"
#include "pc/serial_ports.h"
#include "pc/waitable.h"

extern char** environ;

namespace host {

namespace {

constexpr uint8_t escape = 0x1B;
// How late the kernel may end the machine's timed waits: low, so that a
// character time-out or a tick comes when it is due, not some 50 us after.
constexpr unsigned long wait_slack_ns = 1000;
constexpr size_t log_lines = 25;

void copy_environment(pc::Machine& machine) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        machine.set_env(text.substr(0, equals), text.substr(equals + 1));
    }
}

bool same_file(int fd, int other) {
    struct stat one = {};
    struct stat two = {};
    return ::fstat(fd, &one) == 0 && ::fstat(other, &two) == 0 && one.st_dev == two.st_dev &&
           one.st_ino == two.st_ino && one.st_rdev == two.st_rdev;
}

std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.push_back(*entry);
    return entries;
}

// The drive that stands for the Linux root: the last letter the settings
// leave free.
char root_drive_letter(const Settings& settings) {
    for (char letter = 'Z'; letter > 'C'; --letter) {
        bool taken = false;
        for (const DriveSetting& drive : settings.drives) taken = taken || drive.letter == letter;
        if (!taken) return letter;
    }
    return 0;
}

std::string dos_path_of(char root_drive, const std::string& linux_path) {
    std::string path = linux_path;
    if (path.empty() || path[0] != '/') {
        char folder[PATH_MAX];
        path = std::string(::getcwd(folder, sizeof folder) ? folder : "") + "/" + path;
    }
    return std::string(1, root_drive) + ":" + path;
}

// A message for the callers as well as for the board's log: a caller who
// is already connected learns why the door went away at once.
void say_on_lines(const std::vector<std::unique_ptr<pc::Line>>& lines, const std::string& text) {
    std::string bytes;
    for (char c : text) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    constexpr int attempts = 100;
    for (const auto& line : lines) {
        auto* waitable = dynamic_cast<pc::Waitable*>(line.get());
        size_t sent = 0;
        for (int i = 0; i < attempts && sent < bytes.size(); ++i) {
            sent += line->write(reinterpret_cast<const uint8_t*>(bytes.data()) + sent,
                                bytes.size() - sent);
            if (waitable) waitable->service();
        }
        if (waitable) waitable->service();
    }
}

}  // namespace

bool console_output_is_a_message(const std::string& console_output) {
    return console_output.find(char(escape)) == std::string::npos;
}

std::string console_text_for_log(const std::string& console_output) {
    std::string text;
    for (size_t i = 0; i < console_output.size(); ++i) {
        uint8_t byte = uint8_t(console_output[i]);
        if (byte == escape) {
            // ESC [ parameters final-byte, or ESC and one more byte.
            if (i + 1 < console_output.size() && console_output[i + 1] == '[') {
                i += 2;
                while (i < console_output.size() &&
                       !(console_output[i] >= 0x40 && console_output[i] <= 0x7E))
                    ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (byte == '\n' || byte == '\t') {
            text += char(byte);
        } else if (byte >= 0x20 && byte != 0x7F) {
            append_utf8(cp437_to_unicode(byte), text);
        }
    }
    // Only the end: a failed start's message is the last thing written.
    size_t start = text.size();
    for (size_t lines = 0; start > 0; --start) {
        if (text[start - 1] == '\n' && start != text.size() && ++lines == log_lines) break;
    }
    text.erase(0, start);
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

int run_on_host(pc::Machine::ProgramMain program_main, int argc, char** argv) {
    ProgramRun run;
    for (int i = 0; i < argc; ++i) run.arguments.push_back({argv[i], ""});
    return run_on_host(program_main, run, WiringChecks::none);
}

namespace {

// What one run on the host holds; declared in this order so that the
// lines outlive the machine, and the machine the terminal showing it.
struct HostRun {
    HostRun(const char* name, WiringChecks wiring_checks, Settings read)
        : program(name), checks(wiring_checks), settings(std::move(read)) {}

    const char* program;
    WiringChecks checks;
    Settings settings;
    std::vector<std::unique_ptr<pc::Line>> lines;
    bool caller_on_stdio = false;
    pc::Machine machine;
    std::unique_ptr<PortWiring> wiring;
    std::unique_ptr<SysopTerminal> terminal;
};

int refuse_start(const char* program, const std::string& error, int code) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return code;
}

// The settings from the environment; on a mistake, its message is said
// and `code` is the exit code.
std::optional<Settings> read_environment(const char* program, WiringChecks checks, int& code) {
    std::string error;
    if (checks == WiringChecks::strict && !check_setting_names(environment_entries(), error)) {
        code = refuse_start(program, error, exit_code::setting);
        return std::nullopt;
    }
    auto settings =
        read_settings([](const char* name) -> const char* { return std::getenv(name); }, error);
    if (!settings) code = refuse_start(program, error, exit_code::failed_start);
    return settings;
}

pc::Line* open_for(HostRun& run, const std::string& name, const LineSetting& setting,
                   std::string& error) {
    auto line = open_line(name, setting, error);
    if (!line) return nullptr;
    run.caller_on_stdio = run.caller_on_stdio || setting.kind == LineKind::stdio;
    run.lines.push_back(std::move(line));
    return run.lines.back().get();
}

// Opens the line of each COM port, extra UART and FOSSIL port the settings
// name, and plugs it in; returns what would not open, "" when all did.
std::string wire_lines(HostRun& run) {
    pc::Machine& machine = run.machine;
    std::string error;
    // A PC's four COM ports are there whether or not a line is plugged in:
    // one without reads as no carrier, not as an empty bus.
    for (int number = 1; number <= pc::com_port_count; ++number)
        machine.attach_com(number, nullptr);
    for (const ComSetting& com : run.settings.com) {
        pc::Line* line = open_for(run, "PEST_COM" + std::to_string(com.number), com.line, error);
        if (line == nullptr) return error;
        machine.attach_com(com.number, line);
    }
    for (const UartSetting& uart : run.settings.uarts) {
        pc::Line* line = open_for(run, "PEST_UART", uart.line, error);
        if (line == nullptr) return error;
        std::string refusal = machine.add_uart(uart.base, uart.irq, line);
        if (!refusal.empty()) return "PEST_UART: a UART " + refusal;
    }
    for (const FossilSetting& fossil : run.settings.fossil) {
        pc::Line* line = open_for(run, "PEST_FOSSIL", fossil.line, error);
        if (line == nullptr) return error;
        machine.install_fossil(fossil.port - 1, line);
    }
    run.wiring = std::make_unique<PortWiring>(run.lines, run.checks, run.settings.door32);
    machine.set_wiring(run.wiring.get());
    return "";
}

// The drives, the environment and the Linux paths handed to the program.
// Returns the drive that stands for the Linux root.
char map_drives(HostRun& run, const ProgramRun& program) {
    pc::Machine& machine = run.machine;
    for (const DriveSetting& drive : run.settings.drives)
        machine.map_drive(drive.letter, drive.folder);
    machine.set_current_drive('C');
    copy_environment(machine);

    const char root_drive = root_drive_letter(run.settings);
    std::vector<ProgramPath> paths = program.environment;
    if (!run.settings.log_path.empty()) paths.push_back({"PEST_LOG", run.settings.log_path});
    bool needs_root = !paths.empty();
    for (const ProgramArgument& argument : program.arguments)
        needs_root = needs_root || !argument.host_path.empty();
    if (needs_root && root_drive != 0) machine.map_drive(root_drive, "/");
    for (const ProgramPath& path : paths)
        machine.set_env(path.name, dos_path_of(root_drive, path.host_path));
    return root_drive;
}

// The sysop's terminal, unless standard output belongs to the caller or
// the PC runs headless; the PC's environment says when nothing shows its
// screen.
void show_screen(HostRun& run) {
    if (!run.caller_on_stdio && run.settings.display == Display::terminal) {
        // Without a terminal to draw on, the PC runs headless, as with
        // PEST_DISPLAY=none.
        std::string why;
        run.terminal = SysopTerminal::open(run.machine, why);
    }
    if (!run.terminal) {
        run.machine.set_env(dos::display_variable, dos::no_display);
        return;
    }
    run.machine.add_waitable(run.terminal.get());
    run.machine.add_observer([shown = run.terminal.get()] { shown->refresh(); });
    run.machine.set_exec_hooks(run.terminal.get());
}

std::vector<std::string> dos_arguments(const ProgramRun& program, char root_drive,
                                       const char* name) {
    std::vector<std::string> arguments;
    for (const ProgramArgument& argument : program.arguments)
        arguments.push_back(argument.host_path.empty()
                                ? argument.text
                                : argument.text + dos_path_of(root_drive, argument.host_path));
    if (arguments.empty()) arguments.push_back(name);
    return arguments;
}

// The terminal keeps the PC's last frame, a failed start's message with
// it; standard error gets the message unless it is that terminal, and the
// callers' lines get a wiring mistake's.
void tell_the_end(HostRun& run, int code) {
    bool message_shown = run.terminal != nullptr && same_file(STDOUT_FILENO, STDERR_FILENO);
    if (run.terminal) run.terminal->close();
    // What the program reported for the board (a log line it could not
    // write) comes first; it never reaches the caller.
    if (!run.machine.aux_output().empty()) {
        std::fputs(run.machine.aux_output().c_str(), stderr);
        std::fflush(stderr);
    }
    std::string text;
    bool shown_on_the_terminal = false;
    if (code == exit_code::unwired_port && !run.wiring->message().empty()) {
        text = std::string(run.program) + ": " + run.wiring->message() + "\n";
    } else if (code != 0 && !run.machine.console_output_cut() &&
               console_output_is_a_message(run.machine.console_output())) {
        text = console_text_for_log(run.machine.console_output());
        shown_on_the_terminal = message_shown;
    }
    if (!text.empty()) {
        if (!shown_on_the_terminal) {
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
        }
        if (exit_code::is_wiring_mistake(code)) say_on_lines(run.lines, text);
    }
    // After the program's own message: the setting that would have served
    // a FOSSIL port it found no driver for.
    if (!run.wiring->hint().empty()) {
        std::fprintf(stderr, "%s: %s\n", run.program, run.wiring->hint().c_str());
        std::fflush(stderr);
    }
}

}  // namespace

int run_on_host(pc::Machine::ProgramMain program_main, const ProgramRun& program,
                WiringChecks checks) {
    const char* name = program.arguments.empty() ? "pestdoor" : program.arguments[0].text.c_str();
    // A caller who goes away is a lost carrier, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_TIMERSLACK, wait_slack_ns);

    int code = 0;
    std::optional<Settings> settings = read_environment(name, checks, code);
    if (!settings) return code;
    HostRun run(name, checks, std::move(*settings));
    std::string error = wire_lines(run);
    if (!error.empty()) return refuse_start(name, error, exit_code::failed_start);
    const char root_drive = map_drives(run, program);
    show_screen(run);
    {
        EndSignals end_signals(run.machine);
        run.machine.add_waitable(&end_signals);
        code = run.machine.run_program(program_main, dos_arguments(program, root_drive, name));
    }
    // The board closing the caller's terminal after the visit ends nothing.
    if (run.caller_on_stdio) std::signal(SIGHUP, SIG_IGN);
    tell_the_end(run, code);
    return code;
}

}  // namespace host
