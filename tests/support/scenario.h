// Whole-door sessions on a virtual PC: a caller on an in-memory line, the sysop's keyboard, a script.
//
//     Scenario s;
//     s.write_file("PCBOARD.SYS", pcboard_bytes);
//     s.wait_for_caller_text("Your choice")
//      .caller_types("2\r")
//      .wait_for_local_text("More: ")
//      .sysop_presses(key::f8);
//     EXPECT_EQ(s.run(pest_main, {"PEST", "C:\\PEST.CFG"}), 0);
//     EXPECT_EQ(s.local_row(25).substr(45, 10), "ALT-H=Help");
//
// The script's steps run in order from the machine's observer, at every wait
// and tick of the door. A wait that is not met within its virtual time-out
// fails the test with both screens printed and ends the program; so does a
// script left unfinished when the program ends. The virtual clock moves only
// while the door waits, so minutes cost nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/memory_line.h"
#include "tests/support/start_date.h"

namespace pest_test {

// BIOS key codes of the sysop's keyboard: scan code * 256 + character.
namespace key {
constexpr uint16_t escape = 0x011B;
constexpr uint16_t ctrl_c = 0x2E03;
constexpr uint16_t backspace = 0x0E08;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t f1 = 0x3B00, f2 = 0x3C00, f3 = 0x3D00, f4 = 0x3E00, f5 = 0x3F00;
constexpr uint16_t f6 = 0x4000, f7 = 0x4100, f8 = 0x4200, f9 = 0x4300, f10 = 0x4400;
constexpr uint16_t home = 0x4700, up = 0x4800, page_up = 0x4900, left = 0x4B00;
constexpr uint16_t right = 0x4D00, end = 0x4F00, down = 0x5000, page_down = 0x5100;
constexpr uint16_t alt_a = 0x1E00, alt_b = 0x3000, alt_c = 0x2E00, alt_d = 0x2000;
constexpr uint16_t alt_e = 0x1200, alt_f = 0x2100, alt_g = 0x2200, alt_h = 0x2300;
constexpr uint16_t alt_i = 0x1700, alt_j = 0x2400, alt_k = 0x2500, alt_l = 0x2600;
constexpr uint16_t alt_m = 0x3200, alt_n = 0x3100, alt_o = 0x1800, alt_p = 0x1900;
constexpr uint16_t alt_q = 0x1000, alt_r = 0x1300, alt_s = 0x1F00, alt_t = 0x1400;
constexpr uint16_t alt_u = 0x1600, alt_v = 0x2F00, alt_w = 0x1100, alt_x = 0x2D00;
constexpr uint16_t alt_y = 0x1500, alt_z = 0x2C00;
}  // namespace key

// The code of a character typed at the PC's keyboard (US layout).
uint16_t key_for_character(char c);

// Where the caller's line is wired.
enum class CallerPort {
    com,
    fossil,
    none
};

constexpr pc::Nanos default_wait_limit = 5 * 60 * pc::nanos_per_second;

inline constexpr pc::Nanos seconds(int64_t n) { return n * pc::nanos_per_second; }
inline constexpr pc::Nanos minutes(int64_t n) { return n * 60 * pc::nanos_per_second; }

class Scenario {
  public:
    explicit Scenario(pc::LocalDateTime start = default_start);
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    // ---- Before the run ----
    // The caller on COM`number` (the default: COM1, a 16550A), on FOSSIL port
    // `port`, or nobody on any line.
    void caller_on_com(int number, pc::UartKind kind = pc::UartKind::ns16550a);
    void caller_on_fossil(int port = 0);
    void no_caller();
    // The whole run ends with a failure when the virtual clock passes this.
    void set_time_limit(pc::Nanos limit) { time_limit_ = limit; }
    // Files on drive C:, the current drive; `dos_path` may name folders
    // ("DOORS\\PEST.CFG"), which are made as needed.
    void write_file(const std::string& dos_path, const std::string& bytes);
    std::string read_file(const std::string& dos_path) const;
    bool file_exists(const std::string& dos_path) const;
    std::filesystem::path host_path(const std::string& dos_path) const;
    const std::filesystem::path& drive_c() const { return folder_; }

    // ---- The script ----
    Scenario& wait_for_caller_text(const std::string& text, pc::Nanos limit = default_wait_limit);
    Scenario& wait_for_local_text(const std::string& text, pc::Nanos limit = default_wait_limit);
    Scenario& wait_until(const std::string& what, std::function<bool()> condition,
                         pc::Nanos limit = default_wait_limit);
    // Lets the door run on for `duration` of virtual time.
    Scenario& wait_for(pc::Nanos duration);
    Scenario& caller_types(const std::string& bytes);
    Scenario& sysop_presses(uint16_t code);
    Scenario& sysop_types(const std::string& text);
    Scenario& drop_carrier();
    // Anything else, at this point of the session (checks included).
    Scenario& then(std::function<void()> action);

    // ---- The run ----
    int run(pc::Machine::ProgramMain main, const std::vector<std::string>& args);
    int run(const std::function<int()>& body);

    // ---- What the run left ----
    pc::Machine& machine() { return machine_; }
    pc::VirtualClock& clock() { return clock_; }
    pest_test::MemoryLine& line() { return line_; }
    // The caller's screen, brought up to date with what the line received.
    const CallerTerminal& caller_screen();
    // Local screen, 1-based as on the door's screens.
    std::string local_row(int row) const;
    std::string local_text() const;
    bool local_contains(const std::string& text) const;
    uint8_t local_char(int row, int column) const;
    uint8_t local_attr(int row, int column) const;
    // Both screens, for a failure message.
    std::string describe();

  private:
    struct Step {
        std::string what;
        // A wait: polled with the time at which it began until it holds.
        std::function<bool(pc::Nanos)> done;
        std::function<void()> action;  // an action: run once
        pc::Nanos limit = 0;
    };

    Scenario& add_wait(std::string what, std::function<bool(pc::Nanos)> done, pc::Nanos limit);
    Scenario& add_action(std::string what, std::function<void()> action);
    void prepare();
    int finish(int code);
    // Runs the script as far as it goes now; after the run, waits get one
    // last look and no time-out.
    void observe(bool program_ended = false);
    void stop();

    std::filesystem::path folder_;
    pc::VirtualClock clock_;
    pest_test::MemoryLine line_;
    pc::Machine machine_;
    CallerTerminal caller_;
    CallerPort port_ = CallerPort::com;
    int port_number_ = 1;
    pc::UartKind uart_kind_ = pc::UartKind::ns16550a;
    pc::Nanos time_limit_ = minutes(120);

    std::deque<Step> steps_;
    bool step_started_ = false;
    pc::Nanos step_started_at_ = 0;
    bool stopping_ = false;
    bool prepared_ = false;
};

}  // namespace pest_test
