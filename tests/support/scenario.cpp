// Whole-door sessions on a virtual PC: a caller on an in-memory line, the sysop's keyboard, a script.
#include "tests/support/scenario.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace pest_test {

namespace fs = std::filesystem;

namespace {

// Scan codes of the US layout, in the order of the keyboard's rows.
struct KeyRow {
    // Scan code of the row's first key; each key further right adds one.
    uint8_t first_scan_code;
    // Both strings run in parallel, so a position names one key with its two characters.
    const char* plain;
    const char* shifted;
};
// 'd' and 'D' are both at position 2 of the third row: 1Eh + 2 = 20h.
constexpr KeyRow key_rows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};
constexpr uint8_t space_scan_code = 0x39;
constexpr uint8_t tab_scan_code = 0x0F;

// The casts keep bytes from 80h up from reaching toupper() as negative values, which would be
// undefined.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

// The components of a DOS path on drive C:, without the drive.
std::vector<std::string> components(const std::string& dos_path) {
    std::string path = dos_path;
    if (path.size() >= 2 && path[1] == ':') path = path.substr(2);
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        // Empty parts are dropped, so "C:\DOOR\\DATA\" gives DOOR and DATA.
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string framed(const std::string& title, const std::vector<std::string>& rows) {
    std::ostringstream out;
    out << title << "\n+" << std::string(80, '-') << "+\n";
    for (const std::string& row : rows) {
        out << '|';
        // A dot for each unprintable byte keeps the columns aligned and control codes out of the
        // test log.
        for (char c : row) out << (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F ? '.' : c);
        out << "|\n";
    }
    out << '+' << std::string(80, '-') << "+\n";
    return out.str();
}

}  // namespace

// Gives the scan code in the high byte and the character in the low one: 'd' is 2064h.
uint16_t key_for_character(char c) {
    const uint8_t byte = uint8_t(c);
    if (c == '\r' || c == '\n') return key::enter;
    if (c == '\b') return key::backspace;
    if (c == 27) return key::escape;
    if (c == ' ') return uint16_t(space_scan_code << 8 | byte);
    if (c == '\t') return uint16_t(tab_scan_code << 8 | byte);
    for (const KeyRow& row : key_rows) {
        for (int i = 0; row.plain[i] != 0; ++i)
            if (row.plain[i] == c || row.shifted[i] == c)
                return uint16_t((row.first_scan_code + i) << 8 | byte);
    }
    // A character on no key of the table goes out with scan code 0.
    return byte;
}

// The line and the machine share clock_, so the caller's typing, the program and the limits of the
// script all run on the same virtual time. The observer registered at the end is what moves the
// script on during a run; it captures `this`, so the scenario must not move.
Scenario::Scenario(pc::LocalDateTime start)
    : clock_(start), line_(&clock_), machine_(pc::MachineConfig{&clock_}) {
    std::string pattern = (fs::temp_directory_path() / "pest-scenario-XXXXXX").string();
    // mkdtemp() writes the folder's real name over the X's, which is why the pattern is a string
    // of its own.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a folder for drive C:";
    folder_ = pattern;
    machine_.map_drive('C', folder_.string());
    machine_.set_current_drive('C');
    machine_.add_observer([this] { observe(); });
}

Scenario::~Scenario() {
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ignored);
}

// Only notes the choice; prepare() attaches the line at the first run, so choose before that. The
// last choice made counts.
void Scenario::caller_on_com(int number, pc::UartKind kind) {
    port_ = CallerPort::com;
    port_number_ = number;
    uart_kind_ = kind;
}

void Scenario::caller_on_fossil(int port) {
    port_ = CallerPort::fossil;
    port_number_ = port;
}

void Scenario::no_caller() { port_ = CallerPort::none; }

// DOS names ignore case while the host's may not, so each component is looked up among the entries
// of the folder reached so far. With a host folder "door", C:\DOOR\NEW.TXT gives door/NEW.TXT: a
// name not found is kept as written, which lets write_file() create it.
fs::path Scenario::host_path(const std::string& dos_path) const {
    fs::path path = folder_;
    for (const std::string& part : components(dos_path)) {
        fs::path found = path / part;
        std::error_code error;
        // Below a folder that does not exist there is nothing to search, and the remaining parts
        // are simply appended.
        if (fs::is_directory(path, error)) {
            for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
                if (same_name(entry.path().filename().string(), part)) {
                    found = entry.path();
                    break;
                }
            }
        }
        path = found;
    }
    return path;
}

// Makes missing folders on the way and replaces an existing file. Binary mode here and in
// read_file() keeps line ends as they are.
void Scenario::write_file(const std::string& dos_path, const std::string& bytes) {
    const fs::path path = host_path(dos_path);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

// A missing file fails the test and reads as empty; ask file_exists() first where absence is
// allowed.
std::string Scenario::read_file(const std::string& dos_path) const {
    std::ifstream in(host_path(dos_path), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << dos_path << " is not on drive C:";
        return {};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool Scenario::file_exists(const std::string& dos_path) const {
    std::error_code error;
    return fs::is_regular_file(host_path(dos_path), error);
}

// A step has either `done` or `action`, and observe() tells them apart by the action. `done` is
// given the virtual time at which its step came to the front of the queue.
Scenario& Scenario::add_wait(std::string what, std::function<bool(pc::Nanos)> done,
                             pc::Nanos limit) {
    steps_.push_back(Step{std::move(what), std::move(done), nullptr, limit});
    return *this;
}

Scenario& Scenario::add_action(std::string what, std::function<void()> action) {
    steps_.push_back(Step{std::move(what), nullptr, std::move(action), 0});
    return *this;
}

// The text is captured by value because the step runs long after this call has returned.
Scenario& Scenario::wait_for_caller_text(const std::string& text, pc::Nanos limit) {
    return add_wait(
        "\"" + text + "\" on the caller's screen",
        [this, text](pc::Nanos) { return caller_.contains(text); },
        limit);
}

Scenario& Scenario::wait_for_local_text(const std::string& text, pc::Nanos limit) {
    return add_wait(
        "\"" + text + "\" on the local screen",
        [this, text](pc::Nanos) { return local_contains(text); },
        limit);
}

Scenario& Scenario::wait_until(const std::string& what, std::function<bool()> condition,
                               pc::Nanos limit) {
    return add_wait(
        what, [condition = std::move(condition)](pc::Nanos) { return condition(); }, limit);
}

// The extra second keeps the limit behind the wait itself: a wait of 500 ms has a limit of 1500 ms
// and is done before that can pass.
Scenario& Scenario::wait_for(pc::Nanos duration) {
    return add_wait(
        std::to_string(duration / pc::nanos_per_ms) + " ms to pass",
        [this, duration](pc::Nanos started) { return clock_.now() - started >= duration; },
        duration + seconds(1));
}

// Nothing is sent yet: the bytes go to the line when the script reaches this step.
Scenario& Scenario::caller_types(const std::string& bytes) {
    return add_action("the caller typing \"" + bytes + "\"", [this, bytes] { line_.send(bytes); });
}

Scenario& Scenario::sysop_presses(uint16_t code) {
    std::ostringstream what;
    what << "the sysop pressing key " << std::hex << code << "h";
    return add_action(what.str(), [this, code] { machine_.press_key(code); });
}

// All the keys are pressed within one step, with no virtual time awaited between them.
Scenario& Scenario::sysop_types(const std::string& text) {
    return add_action("the sysop typing \"" + text + "\"", [this, text] {
        for (char c : text) machine_.press_key(key_for_character(c));
    });
}

Scenario& Scenario::drop_carrier() {
    return add_action("the caller's carrier dropping", [this] { line_.set_carrier(false); });
}

Scenario& Scenario::then(std::function<void()> action) {
    return add_action("a step of the test", std::move(action));
}

// Runs once, so a second run in the same scenario finds the line already attached.
void Scenario::prepare() {
    if (prepared_) return;
    prepared_ = true;
    switch (port_) {
    case CallerPort::com: machine_.attach_com(port_number_, &line_, uart_kind_); break;
    case CallerPort::fossil: machine_.install_fossil(port_number_, &line_); break;
    case CallerPort::none: break;
    }
}

// Moving the limit to the present leaves the program no more time. stopping_ then silences
// observe() and finish(), so the failure is reported once.
void Scenario::stop() {
    stopping_ = true;
    machine_.set_virtual_time_limit(clock_.now());
}

// Works through the script as far as it gets at this moment: actions and fulfilled waits follow
// one another in a single call, and the first open wait ends it. The caller's screen is brought up
// to date first, as the waits look at it.
void Scenario::observe(bool program_ended) {
    if (stopping_) return;
    caller_.follow(line_.received());
    while (!steps_.empty()) {
        const pc::Nanos now = clock_.now();
        // The start is taken when a step reaches the front, so its limit does not include the time
        // of the steps before it.
        if (!step_started_) {
            step_started_ = true;
            step_started_at_ = now;
        }
        Step& step = steps_.front();
        if (step.action) {
            // The action is moved out and its step removed before it runs, because it may add
            // steps or cause another observe(), which must not meet the same step again.
            std::function<void()> action = std::move(step.action);
            steps_.pop_front();
            step_started_ = false;
            action();
            // The action may have changed what the line received, and the next step should see
            // that.
            caller_.follow(line_.received());
            continue;
        }
        if (step.done(step_started_at_)) {
            steps_.pop_front();
            step_started_ = false;
            continue;
        }
        // After the program's end a late step is left to finish(), which reports it as
        // unfulfilled.
        if (!program_ended && now - step_started_at_ > step.limit) {
            ADD_FAILURE() << "waited " << (now - step_started_at_) / pc::nanos_per_ms
                          << " ms of virtual time for " << step.what << "\n"
                          << describe();
            stop();
        }
        return;
    }
}

// The order avoids a second or misleading report: a script that already failed stays silent, and a
// run out of time is named as such. Otherwise a last observe() lets output written just before the
// exit fulfil its waits and runs actions that are due; what then remains is a failure. The exit
// code is passed through in all cases.
int Scenario::finish(int code) {
    if (stopping_) return code;
    if (clock_.now() >= time_limit_) {
        ADD_FAILURE() << "the run reached its virtual time limit with the script at "
                      << (steps_.empty() ? std::string("its end") : steps_.front().what) << "\n"
                      << describe();
        return code;
    }
    observe(true);
    if (!steps_.empty())
        ADD_FAILURE() << "the program ended with exit code " << code << " before "
                      << steps_.front().what << "\n"
                      << describe();
    return code;
}

// time_limit_ is a point on clock_, not a length of time for each run. It is set again here
// because stop() may have lowered it.
int Scenario::run(pc::Machine::ProgramMain main, const std::vector<std::string>& args) {
    prepare();
    machine_.set_virtual_time_limit(time_limit_);
    return finish(machine_.run_program(main, args));
}

int Scenario::run(const std::function<int()>& body) {
    prepare();
    machine_.set_virtual_time_limit(time_limit_);
    return finish(machine_.run_program(body));
}

// Catches up first, as the door may have sent more since the last observe().
const CallerTerminal& Scenario::caller_screen() {
    caller_.follow(line_.received());
    return caller_;
}

// Rows count from 1 here and from 0 in the machine; a row off the screen gives an empty string.
std::string Scenario::local_row(int row) const {
    if (row < 1 || row > pc::screen_rows) return {};
    return machine_.row_text(row - 1);
}

std::string Scenario::local_text() const {
    std::string text;
    for (int row = 1; row <= pc::screen_rows; ++row) text += local_row(row) + '\n';
    return text;
}

bool Scenario::local_contains(const std::string& text) const {
    for (int row = 1; row <= pc::screen_rows; ++row)
        if (local_row(row).find(text) != std::string::npos) return true;
    return false;
}

// Row and column count from 1 and have to lie on the screen, as they are passed on without a
// check.
uint8_t Scenario::local_char(int row, int column) const {
    return machine_.cell(row - 1, column - 1).character;
}

uint8_t Scenario::local_attr(int row, int column) const {
    return machine_.cell(row - 1, column - 1).attribute;
}

// Both screens side by side in time for a failure message; the caller's is updated first so that
// it shows the state at that moment.
std::string Scenario::describe() {
    caller_.follow(line_.received());
    std::vector<std::string> caller_rows, local_rows;
    for (int row = 1; row <= caller_.rows(); ++row) caller_rows.push_back(caller_.row_text(row));
    for (int row = 1; row <= pc::screen_rows; ++row) local_rows.push_back(local_row(row));
    std::ostringstream out;
    out << "at " << clock_.now() / pc::nanos_per_ms << " ms of virtual time\n"
        << framed("caller's screen (cursor at row " + std::to_string(caller_.cursor_row()) +
                      ", column " + std::to_string(caller_.cursor_column()) + "):",
                  caller_rows)
        << framed("local screen (cursor at row " + std::to_string(machine_.cursor_row() + 1) +
                      ", column " + std::to_string(machine_.cursor_column() + 1) + "):",
                  local_rows);
    return out.str();
}

}  // namespace pest_test
