// The settings that wire the PC to Linux, read from the environment.
#include "host/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "pc/serial_ports.h"

namespace host {

namespace {

// Turns PEST_ variables into a Settings value, or into a message about the first mistake found.
// read_settings fetches each text through the lookup it is handed; the COM, FOSSIL and UART steps
// pass the line part on to parse_line_setting, which splits it into kind, argument and options.
// Settings fills up on the way, and later steps look at what earlier ones stored: the UART overlap
// test and the stdio count depend on that order. check_setting_names is a separate pass over the
// raw environment, for names that read_settings would not ask for and for values left empty.
constexpr const char* line_forms =
    "stdio, listen:[HOST:]PORT, connect:HOST:PORT, fd:N or tty:PATH[,clocal]";

std::string quoted(std::string_view text) {
    // Appended piece by piece: g++ 12 at -O3 takes "\"" + std::string for
    // an overlapping copy (-Wrestrict), which it is not.
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Returns false so that a bool reader can report and give up in one return statement; functions
// that return an optional call it for the message alone and then return nullopt.
bool fail(std::string& error, const std::string& name, const std::string& message) {
    error = name + ": " + message;
    return false;
}

// Takes digits only: no sign, no spaces, but leading zeros pass. Nullopt stands for empty,
// malformed and too large alike, so callers word a single message for all three.
std::optional<long> parse_decimal(std::string_view text, long max) {
    // Nine digits at most keep the value below 1,000,000,000, so the sum cannot overflow even a
    // 32-bit long, and a limit of INT_MAX is never reached by wrapping.
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

// Accepts 2E8, 2e8 and 0x2E8 alike. Zero passes here; a caller that cannot use it has to refuse
// it.
std::optional<long> parse_hex(std::string_view text) {
    // The prefix goes only when something follows it, so a bare "0x" stays whole and is then
    // refused at its x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Counted after the prefix is gone. Four digits end at FFFF, which is why the caller can
    // narrow the result to uint16_t without loss.
    if (text.empty() || text.size() > 4) return std::nullopt;
    long value = 0;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        // For 2E8 the value runs 2, then 2 * 16 + 14 = 46, then 46 * 16 + 8 = 744.
        value =
            value * 16 +
            (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    return value;
}

// HOST:PORT, with [HOST] for an IPv6 address; `host_optional` allows PORT alone.
bool parse_address(const std::string& name, std::string_view text, bool host_optional,
                   LineSetting& line, std::string& error) {
    std::string_view host, port;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        // The closing bracket must be followed directly by a colon; the length test comes first so
        // that text[close + 1] is not read past the end. With [::1]:2323, close is 4, the host is
        // ::1 and the port 2323.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail(error, name, quoted(text) + " is not an address; expected [IPV6]:PORT");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon splits, so whatever stands before it, further colons included, becomes
        // the host.
        size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            if (!host_optional)
                return fail(error, name, quoted(text) + " is not an address; expected HOST:PORT");
            port = text;
        } else {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
        }
    }
    // A host may be left out only together with its colon: 2323 passes for a listening line, while
    // :2323 and []:2323 are refused.
    if (host.empty() && text.find(':') != std::string_view::npos)
        return fail(error, name, "the host before " + quoted(port) + " is empty");
    auto number = parse_decimal(port, 65535);
    // Port 0 lets a listening door take any free port; it says which one.
    if (!number || (*number == 0 && line.kind != LineKind::listen))
        return fail(
            error, name, quoted(port) + " is not a TCP port; expected a number from 1 to 65535");
    // Only PORT alone reaches this with an empty host, and it gets the loopback address. To listen
    // on another address, the setting must name it.
    line.host = host.empty() ? "127.0.0.1" : std::string(host);
    line.port = uint16_t(*number);
    return true;
}

// Applies one option to a line whose kind is already set, since the kind decides which options
// exist. Options are applied in turn, so of two that contradict each other, such as telnet and
// raw, the last one counts.
bool parse_option(const std::string& name, std::string_view option, LineSetting& line,
                  std::string& error) {
    bool socket = line.kind == LineKind::listen || line.kind == LineKind::connect ||
                  line.kind == LineKind::fd;
    if (socket && option == "telnet") {
        line.telnet = true;
    } else if (socket && option == "raw") {
        line.telnet = false;
    } else if (line.kind == LineKind::tty && option == "clocal") {
        line.clocal = true;
    } else if (option == "cp437") {
        line.terminal = TerminalSetting::cp437;
    } else if (option == "utf8") {
        line.terminal = TerminalSetting::utf8;
    } else if (option == "auto") {
        line.terminal = TerminalSetting::automatic;
    } else {
        // The list offered matches the kind of line, so the message never proposes an option that
        // the same line would then refuse.
        const char* expected = socket                       ? "telnet, raw, cp437, utf8 or auto"
                               : line.kind == LineKind::tty ? "clocal, cp437, utf8 or auto"
                                                            : "cp437, utf8 or auto";
        return fail(error, name, "unknown option " + quoted(option) + "; expected " + expected);
    }
    return true;
}

}  // namespace

// Works in two steps: the part before the first comma fixes the kind and its defaults, then the
// options change them. For listen:2323,raw the kind is listen, the argument 2323 and the one
// option raw.
std::optional<LineSetting> parse_line_setting(const std::string& name, const std::string& text,
                                              std::string& error) {
    LineSetting line;
    std::string_view rest = text;
    std::string_view options;
    size_t comma = rest.find(',');
    // Options follow the first comma.
    if (comma != std::string_view::npos) {
        options = rest.substr(comma + 1);
        rest = rest.substr(0, comma);
    }
    // Only the first colon ends the kind, so an address or a tty path may hold more of them. A
    // comma cannot be part of a path, as the options have been cut off there already.
    size_t colon = rest.find(':');
    std::string_view kind = rest.substr(0, colon);
    std::string_view argument =
        colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    bool has_argument = colon != std::string_view::npos;

    // Having an argument is told by the colon, not by the text after it: "stdio:" is refused
    // although nothing follows.
    if (kind == "stdio" && !has_argument) {
        line.kind = LineKind::stdio;
    } else if (kind == "listen" && has_argument) {
        line.kind = LineKind::listen;
        // Set before the options are read, so that raw can still switch it off. Connect and fd
        // lines keep the default of false until telnet is named.
        line.telnet = true;
        if (!parse_address(name, argument, true, line, error)) return std::nullopt;
    } else if (kind == "connect" && has_argument) {
        line.kind = LineKind::connect;
        if (!parse_address(name, argument, false, line, error)) return std::nullopt;
    } else if (kind == "fd" && has_argument) {
        line.kind = LineKind::fd;
        auto number = parse_decimal(argument, INT_MAX);
        if (!number) {
            fail(error,
                 name,
                 quoted(argument) + " is not a descriptor number; expected fd:N with N from 0 up");
            return std::nullopt;
        }
        line.fd = int(*number);
    } else if (kind == "tty" && has_argument && !argument.empty()) {
        line.kind = LineKind::tty;
        line.path = std::string(argument);
    } else {
        fail(error, name, quoted(text) + " is not a line; expected " + line_forms);
        return std::nullopt;
    }

    // Here comma only tells whether another option is due; its first value comes from the search
    // above. A trailing comma therefore leads to one more pass with an empty option, which
    // parse_option refuses.
    while (comma != std::string_view::npos) {
        comma = options.find(',');
        if (!parse_option(name, options.substr(0, comma), line, error)) return std::nullopt;
        if (comma != std::string_view::npos) options = options.substr(comma + 1);
    }
    return line;
}

namespace {

// Entries of a list setting, separated by semicolons; empty entries are skipped.
std::vector<std::string_view> entries(std::string_view text) {
    // The pieces are views into the caller's text, which has to outlive them. For "a;;b;" the
    // result is a and b.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        size_t semicolon = text.find(';');
        std::string_view entry = text.substr(0, semicolon);
        if (!entry.empty()) out.push_back(entry);
        if (semicolon == std::string_view::npos) break;
        text = text.substr(semicolon + 1);
    }
    return out;
}

// Splits each entry at its first colon only, since the line has colons of its own: 1:listen:2323
// is port 1 with the line listen:2323. An empty text adds no port and is no error.
bool read_fossil(const std::string& name, std::string_view text, Settings& settings,
                 std::string& error) {
    for (std::string_view entry : entries(text)) {
        size_t colon = entry.find(':');
        auto port = parse_decimal(entry.substr(0, colon), 9);
        // The missing colon has to be caught here: without one, the whole entry was taken as the
        // port number, and there is no line to cut out below.
        if (colon == std::string_view::npos || !port || *port == 0)
            return fail(error,
                        name,
                        quoted(entry) +
                            " is not a FOSSIL port; expected N:LINE with N from 1 to 9");
        auto line = parse_line_setting(name, std::string(entry.substr(colon + 1)), error);
        if (!line) return false;
        // Compares with the ports stored so far, so the second entry of a pair is the one
        // reported.
        for (const FossilSetting& other : settings.fossil) {
            if (other.port == *port)
                return fail(
                    error, name, "FOSSIL port " + std::to_string(*port) + " is named twice");
        }
        settings.fossil.push_back({int(*port), *line});
    }
    return true;
}

// Why the PC would refuse a UART at `base` beside the COM ports with a line
// set and the earlier PEST_UART entries; asked before any line is opened.
std::string uart_overlap(uint16_t base, const Settings& settings) {
    // Only COM ports that have a line are placed, so the base of an unwired one remains open to a
    // PEST_UART entry. COM numbers start at 1, hence the minus one. An empty result means that the
    // base fits.
    std::vector<pc::PlacedUart> placed;
    for (const ComSetting& com : settings.com)
        placed.push_back({pc::com_ports[com.number - 1].base, com.number});
    for (const UartSetting& uart : settings.uarts) placed.push_back({uart.base});
    return pc::uart_overlap(base, placed);
}

bool read_uarts(const std::string& name, std::string_view text, Settings& settings,
                std::string& error) {
    for (std::string_view entry : entries(text)) {
        size_t first = entry.find(':');
        // When the first colon is missing, second becomes npos too, so the one test below covers
        // both. In 2E8:5:stdio the colons are at 3 and 5, which leaves "5" as the IRQ and "stdio"
        // as the line.
        size_t second = first == std::string_view::npos ? first : entry.find(':', first + 1);
        if (second == std::string_view::npos)
            return fail(error,
                        name,
                        quoted(entry) +
                            " is not a UART; expected BASE:IRQ:LINE, as in 2E8:5:stdio");
        auto base = parse_hex(entry.substr(0, first));
        if (!base || *base == 0)
            return fail(error,
                        name,
                        quoted(entry.substr(0, first)) +
                            " is not a port address; expected 1 to 4 hexadecimal digits");
        auto irq = parse_decimal(entry.substr(first + 1, second - first - 1), 7);
        if (!irq || *irq < 2)
            return fail(error,
                        name,
                        quoted(entry.substr(first + 1, second - first - 1)) +
                            " is not a free IRQ; expected 2 to 7");
        std::string overlap = uart_overlap(uint16_t(*base), settings);
        if (!overlap.empty())
            return fail(error,
                        name,
                        quoted(entry.substr(0, first)) + " " + overlap +
                            "; expected a base whose eight ports no other UART uses");
        auto line = parse_line_setting(name, std::string(entry.substr(second + 1)), error);
        if (!line) return false;
        // Stored before the next entry is read, so that the overlap test also sees the UARTs named
        // earlier in the same list.
        settings.uarts.push_back({uint16_t(*base), int(*irq), *line});
    }
    return true;
}

// The settings there are; PEST_DRIVE_ takes a letter after it.
constexpr const char* setting_names[] = {"PEST_COM1",
                                         "PEST_COM2",
                                         "PEST_COM3",
                                         "PEST_COM4",
                                         "PEST_FOSSIL",
                                         "PEST_UART",
                                         "PEST_DISPLAY",
                                         "PEST_LOG",
                                         "PEST_DOOR32"};
constexpr std::string_view drive_prefix = "PEST_DRIVE_";
constexpr std::string_view setting_prefix = "PEST_";

// Names match exactly and in upper case. A drive name is the prefix plus one letter from A to Z,
// so PEST_DRIVE_ alone, PEST_DRIVE_c and PEST_DRIVE_CD are all unknown. The length test also
// ensures that back() has a character to read.
bool is_setting_name(std::string_view name) {
    for (const char* known : setting_names)
        if (name == known) return true;
    return name.size() == drive_prefix.size() + 1 &&
           name.substr(0, drive_prefix.size()) == drive_prefix && name.back() >= 'A' &&
           name.back() <= 'Z';
}

// The log is opened for appending once here, so that a path the door cannot
// write is refused before the visit rather than lost after it.
bool check_log_file(const std::string& name, const std::string& path, std::string& error) {
    // Appending without truncation leaves an existing log's contents as they were. A missing file
    // is created and stays behind, empty. An empty path cannot be opened and is refused like any
    // other.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error,
                    name,
                    quoted(path) + " cannot be written (" + std::strerror(errno) +
                        "); expected a file in an existing folder that the door may write");
    ::close(fd);
    return true;
}

// The DOOR32.SYS socket's options, as an fd line takes them after its commas.
bool read_door32(const std::string& name, std::string_view text, Settings& settings,
                 std::string& error) {
    // Starts from the telnet default of a handed-over descriptor, so the text only has to name
    // what differs: "raw,utf8" turns telnet off and sets the terminal, and an empty text changes
    // nothing. As the kind is fd, clocal is refused.
    LineSetting line = door32_socket_default();
    while (!text.empty()) {
        size_t comma = text.find(',');
        if (!parse_option(name, text.substr(0, comma), line, error)) return false;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    settings.door32 = line;
    return true;
}

bool is_folder(const std::string& path) {
    struct stat status {};
    // The mode is looked at only after stat succeeded. Since stat follows symbolic links, a link
    // to a folder counts as one, while a missing or unreachable path does not.
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string current_folder() {
    char buffer[PATH_MAX];
    // When the path cannot be had, for instance because it is longer than the buffer, "." still
    // names the same folder for as long as the process does not change it.
    if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
    return buffer;
}

}  // namespace

bool check_setting_names(const std::vector<std::string>& environment, std::string& error) {
    for (const std::string& entry : environment) {
        // Variables without the prefix are passed over, whatever they hold. An entry shorter than
        // the prefix yields a shorter substr, which cannot match.
        if (entry.substr(0, setting_prefix.size()) != setting_prefix) continue;
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        if (!is_setting_name(name)) {
            error = name +
                    " is not a setting of the door; expected PEST_COM1 to PEST_COM4, PEST_FOSSIL, "
                    "PEST_UART, PEST_DISPLAY, PEST_LOG, PEST_DOOR32 or PEST_DRIVE_A to "
                    "PEST_DRIVE_Z";
            return false;
        }
        // A board that fills a setting from an empty variable of its own
        // would otherwise leave the port unwired without a word.
        if (equals == std::string::npos || equals + 1 == entry.size()) {
            error = name + " is set but empty; give it a value or leave it out of the environment";
            return false;
        }
    }
    return true;
}

std::optional<Settings> read_settings(const SettingLookup& lookup, std::string& error) {
    Settings settings;
    // Copies the text at once, so nothing here relies on the looked-up pointer staying valid
    // through the next lookup. Nullopt means not set, which the steps below keep apart from set
    // but empty.
    auto value = [&](const std::string& name) -> std::optional<std::string> {
        const char* text = lookup(name.c_str());
        if (text == nullptr) return std::nullopt;
        return std::string(text);
    };

    // The COM ports come first because read_uarts checks its bases against those stored here.
    for (int number = 1; number <= pc::com_port_count; ++number) {
        std::string name = "PEST_COM" + std::to_string(number);
        auto text = value(name);
        // An empty value counts as not set at this point; check_setting_names is the function that
        // refuses it.
        if (!text || text->empty()) continue;
        auto line = parse_line_setting(name, *text, error);
        if (!line) return std::nullopt;
        settings.com.push_back({number, *line});
    }
    if (auto text = value("PEST_FOSSIL")) {
        if (!read_fossil("PEST_FOSSIL", *text, settings, error)) return std::nullopt;
    }
    if (auto text = value("PEST_UART")) {
        if (!read_uarts("PEST_UART", *text, settings, error)) return std::nullopt;
    }
    if (auto text = value("PEST_DISPLAY")) {
        // An empty value, like "terminal", leaves the default in place. Case matters, so "None" is
        // refused.
        if (*text == "none") {
            settings.display = Display::none;
        } else if (*text != "terminal" && !text->empty()) {
            fail(error,
                 "PEST_DISPLAY",
                 quoted(*text) + " is not a display; expected terminal or none");
            return std::nullopt;
        }
    }
    // Standard input and output can carry one caller only.
    int stdio_lines = 0;
    // Counted across all three lists once they are complete, since the two uses may sit in
    // different settings: PEST_COM1=stdio with PEST_FOSSIL=1:stdio makes 2 and is refused. The
    // DOOR32.SYS line is left out because its kind is fd.
    auto count_stdio = [&](const LineSetting& line) {
        stdio_lines += line.kind == LineKind::stdio;
    };
    for (const ComSetting& com : settings.com) count_stdio(com.line);
    for (const FossilSetting& fossil : settings.fossil) count_stdio(fossil.line);
    for (const UartSetting& uart : settings.uarts) count_stdio(uart.line);
    if (stdio_lines > 1) {
        error = "PEST_COM1..4, PEST_FOSSIL, PEST_UART: stdio is named for more than one port; it "
                "can carry one caller";
        return std::nullopt;
    }
    bool has_c = false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string name = std::string("PEST_DRIVE_") + letter;
        auto text = value(name);
        if (!text) continue;
        // An empty value is refused here as well, because stat fails on an empty path.
        if (!is_folder(*text)) {
            fail(error,
                 name,
                 quoted(*text) + " is not a folder; expected the path of an existing folder");
            return std::nullopt;
        }
        settings.drives.push_back({letter, *text});
        has_c = has_c || letter == 'C';
    }
    // Ensures that there is a C drive even when none is set. The list is in letter order except
    // for this entry, which comes last: with A and D set it reads A, D, C.
    if (!has_c) settings.drives.push_back({'C', current_folder()});
    if (auto text = value("PEST_DOOR32")) {
        if (!read_door32("PEST_DOOR32", *text, settings, error)) return std::nullopt;
    }
    // Comes after the other checks because it can create a file: a start refused for another
    // setting in this function leaves no new log behind.
    if (auto text = value("PEST_LOG")) {
        if (!check_log_file("PEST_LOG", *text, error)) return std::nullopt;
        settings.log_path = *text;
    }
    return settings;
}

}  // namespace host
