// The built pestdoor as a board runs it: folder, process and caller.
#include "door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "tests/door/drop_file_builders.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

constexpr uint8_t telnet_iac = 255, telnet_sb = 250, telnet_se = 240, telnet_will = 251;
constexpr uint8_t telnet_wont = 252, telnet_do = 253;
constexpr uint8_t telnet_terminal_type = 24, telnet_naws = 31;

// Never goes below 0: poll takes a negative timeout as a wait without end, so a deadline already
// passed must become a poll that returns at once.
int remaining_ms(Clock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Runs a program with `arguments` and waits for it; its exit code.
int run(const std::vector<std::string>& arguments, const std::string& folder) {
    // The child must leave by execv or _exit and never return, or a second copy of the test
    // program would go on running. 126 means the folder could not be entered, 127 that the program
    // could not be run.
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The folder is entered before execv, so a relative program path would be looked up from
        // there; the path in the first argument has to be absolute.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program ended by a signal gives -1, which no ordinary exit code (0 to 255) can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// PESTDOOR_BUILD_DIR, read at run time, wins over the folder compiled in, so the same tests can
// run against another build.
std::string binary(const std::string& name) {
    const char* folder = std::getenv("PESTDOOR_BUILD_DIR");
    return std::string(folder ? folder : PEST_BINARY_DIR) + "/" + name;
}

bool tool_present(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With PATH "a:b" the passes start at 0 and 2 and try "a/tool" and "b/tool"; the next start,
    // 4, is past the size of 3 and ends the search.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

DoorFolder::DoorFolder(const std::vector<std::string>& settings) {
    std::string pattern = (fs::temp_directory_path() / "pest-e2e-XXXXXX").string();
    // mkdtemp overwrites the six X's in the string itself, so the pattern becomes the name of the
    // folder just made.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    path_ = pattern;
    if (!configure("PEST.CFG", settings)) throw std::runtime_error("pestcfg refused the settings");
}

bool DoorFolder::configure(const std::string& name,
                           const std::vector<std::string>& settings) const {
    // The paths pestcfg needs, unless the settings (later ones win) name others.
    std::vector<std::string> command = {
        binary("pestcfg"), name, "create", "drop_file_path=DOOR.SYS", "bulletin_path=PESTBLT"};
    command.insert(command.end(), settings.begin(), settings.end());
    return run(command, path_) == 0;
}

DoorFolder::~DoorFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void DoorFolder::write(const std::string& name, const std::string& bytes) const {
    // Makes the folders on the way first, so a name such as "sub/file" works too. The stream is a
    // temporary and closes at the end of its statement, so the bytes are written out before a door
    // is started.
    fs::create_directories(fs::path(path_ + "/" + name).parent_path());
    std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
}

// Finds the file in whatever case its name was written, at the top level of the folder only. A
// missing file and an empty one both give ""; has() tells them apart.
std::string DoorFolder::read(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(path_)) {
        if (::strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) {
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return "";
}

bool DoorFolder::has(const std::string& name) const {
    for (const auto& entry : fs::directory_iterator(path_)) {
        if (::strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

std::string door_sys(int port, int minutes_left, const std::string& caller) {
    return drop_files::crlf_lines(
        drop_files::door_sys_lines(31,
                                   {{1, "COM" + std::to_string(port) + ":"},
                                    {10, caller},
                                    {11, "TAMPA, FL"},
                                    {19, std::to_string(minutes_left)},
                                    {26, "7"}}));
}

std::string pest_record(const std::string& first, const std::string& last,
                        const std::string& data_phone, const std::string& entered_by,
                        const std::string& entry_date) {
    // The record starts as all zero bytes, so each text shorter than its field ends in a zero
    // without one being written. The first name has bytes 0 to 11, room for 11 characters and the
    // zero.
    std::string record(426, '\0');
    auto put = [&](size_t offset, const std::string& text) {
        // Replaces as many bytes as it puts in, which keeps the record at 426 and the later
        // offsets true. An eight-character date at 417 fills up to byte 424 and leaves the last
        // one zero.
        record.replace(offset, text.size(), text);
    };
    put(0, first);
    put(12, last);
    put(24, "N/A");
    put(48, data_phone);
    put(64, "N/A");
    put(80, "N/A");
    put(98, entered_by);
    put(124, "N/A");
    put(417, entry_date);
    return record;
}

// Text already as wide as asked, or wider, comes back whole; nothing is cut.
std::string padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Starts the door with its standard error on a pipe that notice_shows and exit_code read. An input
// or output descriptor below 0 means /dev/null; a handed descriptor of 0 or more reaches the door
// as number 3.
DoorProcess::DoorProcess(const DoorFolder& folder, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment, int stdin_fd,
                         int stdout_fd, int handed_fd) {
    int errors[2];
    if (::pipe(errors) != 0) throw std::runtime_error("no pipe");
    std::string program = binary("pestdoor");
    pid_ = ::fork();
    if (pid_ == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(stdin_fd >= 0 ? stdin_fd : null, 0);
        ::dup2(stdout_fd >= 0 ? stdout_fd : null, 1);
        ::dup2(errors[1], 2);
        ::close(errors[0]);
        // dup2 of 3 onto itself does nothing and would leave a close-on-exec flag set, so the flag
        // is cleared by hand. In the other branch the copy dup2 makes has no such flag.
        if (handed_fd == 3)
            ::fcntl(3, F_SETFD, 0);
        else if (handed_fd >= 0)
            ::dup2(handed_fd, 3);
        if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
        // Added to the environment inherited from the test, replacing variables of the same name.
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv = {program.data()};
        for (const std::string& word : arguments) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(errors[1]);
    // The parent has closed its own writing end by now; while it stayed open, reading would never
    // reach the end of the pipe after the door is gone.
    errors_ = errors[0];
}

DoorProcess::~DoorProcess() {
    // Waits for a door nobody asked about, so that none outlives its test or stays a zombie. It
    // comes before the pipe is closed because exit_code still reads from it.
    if (status_ == -1 && pid_ > 0) exit_code();
    if (errors_ >= 0) ::close(errors_);
}

// Searches everything read so far, so a notice that an earlier call took in is still found. False
// when patience runs out or the pipe ends first.
bool DoorProcess::notice_shows(const std::string& text) {
    auto until = Clock::now() + patience;
    while (notices_.find(text) == std::string::npos) {
        pollfd entry{errors_, POLLIN, 0};
        if (::poll(&entry, 1, remaining_ms(until)) <= 0) return false;
        char buffer[512];
        ssize_t got = ::read(errors_, buffer, sizeof buffer);
        if (got <= 0) return false;
        notices_.append(buffer, size_t(got));
    }
    return true;
}

int DoorProcess::listening_port() {
    // Waits for a whole line, so that the port's digits cannot be cut off between two reads. 0
    // means no line came or the text read holds no such notice.
    if (!notice_shows("\n")) return 0;
    std::smatch match;
    if (!std::regex_search(
            notices_, match, std::regex("waiting for a caller on [^ ]+ port ([0-9]+)")))
        return 0;
    return std::stoi(match[1]);
}

// Can be called again: the first call collects the process and keeps its status, since waitpid can
// do that only once. A door still running when patience runs out is killed and gives -1.
int DoorProcess::exit_code() {
    if (status_ != -1) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    auto until = Clock::now() + patience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // Marks the killed door as collected: the value differs from -1, so no second wait is
            // made, and WIFEXITED is false for it, so later calls give -1 again.
            status_ = 0xFFFF;
            return -1;
        }
        // Standard error is read on the way so that the door never blocks on it.
        pollfd entry{errors_, POLLIN, 0};
        // The 20 ms timeout is also the pause between two looks at a quiet process.
        if (::poll(&entry, 1, 20) > 0) {
            char buffer[512];
            ssize_t got = ::read(errors_, buffer, sizeof buffer);
            if (got > 0) notices_.append(buffer, size_t(got));
        }
    }
    status_ = status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes over the descriptor, which hang_up or the destructor closes. A client with no rows set
// gets a screen of 25.
Caller::Caller(int fd, bool telnet, TelnetClient client, pest_test::TerminalKind kind)
    : screen(kind, client.rows > 0 ? client.rows : 25), fd_(fd), telnet_(telnet),
      client_(std::move(client)) {}

void Caller::send(const std::string& bytes) {
    size_t done = 0;
    // A write may take only part of the bytes, so the rest is sent in further rounds. A failing
    // line ends the loop without a word.
    while (done < bytes.size()) {
        ssize_t sent = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (sent <= 0) return;
        done += size_t(sent);
    }
}

// DO TERMINAL-TYPE and DO NAWS, as the client was made to answer them.
void Caller::asked(uint8_t verb, uint8_t option) {
    if (verb != telnet_do || (option != telnet_terminal_type && option != telnet_naws)) return;
    if (client_.type == TelnetClient::Type::silent) return;
    // A client that names its terminal agrees to TERMINAL-TYPE, and to NAWS only if it has a
    // width; one of another type, unless silent, refuses both.
    bool will = client_.type == TelnetClient::Type::names &&
                (option == telnet_terminal_type || client_.columns != 0);
    send({char(telnet_iac), char(will ? telnet_will : telnet_wont), char(option)});
    if (will && option == telnet_naws) {
        // The size follows the WILL at once, each number as two bytes, high byte first. For 80 by
        // 25 the bytes are 255 250 31 0 80 0 25 255 240. With the high bytes fixed at 0, sizes
        // must stay below 255, the value of IAC.
        send({char(telnet_iac),
              char(telnet_sb),
              char(telnet_naws),
              0,
              char(client_.columns),
              0,
              char(client_.rows),
              char(telnet_iac),
              char(telnet_se)});
    }
}

// SB TERMINAL-TYPE SEND: the client names its terminal.
void Caller::subnegotiation_ended() {
    // The reply is built from braces because it holds a zero byte, which would end a string
    // literal early.
    if (subnegotiation_.size() == 2 && uint8_t(subnegotiation_[0]) == telnet_terminal_type &&
        subnegotiation_[1] == 1)
        send(std::string{char(telnet_iac), char(telnet_sb), char(telnet_terminal_type), 0} +
             client_.name + std::string{char(telnet_iac), char(telnet_se)});
    // Emptied after each subnegotiation, answered or not; leftover bytes would make the next
    // request fail the size test.
    subnegotiation_.clear();
}

Caller::~Caller() {
    if (fd_ >= 0) ::close(fd_);
}

// Looks at the screen as it stands: text scrolled off or written over is missed, and a prompt left
// from before counts at once. Use receives to wait for new output.
bool Caller::sees(const std::string& text) {
    auto until = Clock::now() + patience;
    while (!screen.contains(text)) {
        if (Clock::now() > until || !read_some()) return screen.contains(text);
    }
    return true;
}

// Searches the stream from offset `from`, usually the size of `received` before a key was typed.
// Escape sequences are part of that stream, so text interrupted by one is not found.
bool Caller::receives(const std::string& text, size_t from) {
    auto until = Clock::now() + patience;
    while (received.find(text, from) == std::string::npos) {
        if (Clock::now() > until || !read_some()) {
            return received.find(text, from) != std::string::npos;
        }
    }
    return true;
}

void Caller::types(const std::string& keys) {
    std::string bytes;
    for (char key : keys) {
        bytes += key;
        // Telnet sends a bare carriage return as CR NUL, and a data byte of 255 twice so that it
        // is not taken for a command.
        if (telnet_ && key == '\r') bytes += '\0';
        if (telnet_ && uint8_t(key) == telnet_iac) bytes += key;
    }
    send(bytes);
}

// Goes on reading while it waits, so the door's last output still reaches the screen.
bool Caller::hung_up() {
    auto until = Clock::now() + patience;
    while (!closed_ && Clock::now() < until) read_some();
    return closed_;
}

void Caller::hang_up() {
    if (fd_ >= 0) ::close(fd_);
    // Keeps the destructor from closing the same number again, which might belong to another file
    // by then.
    fd_ = -1;
    closed_ = true;
}

// True means the line is still open, not that something came. Each wait is at most 100 ms, so the
// loops that call this can check their own deadlines.
bool Caller::read_some() {
    if (closed_) return false;
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, 100) <= 0) return true;
    char buffer[4096];
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    // A pty's master reads EIO once the door has closed the terminal.
    if (got <= 0) {
        closed_ = true;
        return false;
    }
    std::string text;
    for (ssize_t i = 0; i < got; ++i) decode(uint8_t(buffer[i]), text);
    received += text;
    screen.feed(text);
    // What the emulated terminal has to answer goes back with every read, so the door gets its
    // replies while a test is only waiting for text.
    send(screen.take_answers());
    return true;
}

// IAC IAC is the byte FFh; other commands, their options and
// subnegotiations are not shown.
void Caller::decode(uint8_t byte, std::string& out) {
    // state_ and verb_ last from call to call, so a command split between two reads is still
    // understood.
    enum {
        data,
        command,
        option,
        subnegotiation,
        subnegotiation_iac
    };
    if (!telnet_) {
        out += char(byte);
        return;
    }
    switch (state_) {
    case data:
        if (byte == telnet_iac)
            state_ = command;
        else
            out += char(byte);
        break;
    case command:
        if (byte == telnet_iac) {
            out += char(byte);
            state_ = data;
        } else if (byte == telnet_sb) {
            // 251 to 254 are WILL, WONT, DO and DONT, which an option byte follows. Commands below
            // 250 are complete with this byte and are dropped.
            state_ = subnegotiation;
        } else if (byte >= telnet_will) {
            verb_ = byte;
            state_ = option;
        } else {
            state_ = data;
        }
        break;
    case option:
        // The bytes 255 253 24 arrive here as verb 253 and option 24, and the client agrees or
        // refuses before the next byte is decoded.
        asked(verb_, byte);
        state_ = data;
        break;
    case subnegotiation:
        if (byte == telnet_iac)
            state_ = subnegotiation_iac;
        else
            subnegotiation_ += char(byte);
        break;
    case subnegotiation_iac:
        // Only IAC SE ends a subnegotiation; an IAC followed by another byte leaves it open.
        if (byte == telnet_se) {
            subnegotiation_ended();
            state_ = data;
        } else {
            state_ = subnegotiation;
        }
        break;
    }
}

// Types only once the prompt is on the screen; otherwise nothing is sent and the failure carries
// the screen's text.
testing::AssertionResult answers(Caller& caller, const std::string& prompt,
                                 const std::string& keys) {
    if (!caller.sees(prompt))
        return testing::AssertionFailure() << "no \"" << prompt << "\" on\n"
                                           << caller.screen.text();
    caller.types(keys);
    return testing::AssertionSuccess();
}

}  // namespace e2e
