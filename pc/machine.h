// The emulated PC: one object holding its devices, BIOS, DOS and loader.
//
// Tests build one per case; the host builds one per run. The free functions
// of pc/dos.h act on the machine that is running the current program.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/entry_state.h"
#include "pc/line.h"
#include "pc/regs.h"
#include "pc/waitable.h"
#include "pc/wiring.h"

namespace pc {

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
};

enum class UartKind {
    ns16550a,
    ns8250
};

// What the host does around a DOS exec: hand the terminal to the child and
// take it back.
class ExecHooks {
  public:
    virtual ~ExecHooks() = default;
    virtual void before_exec() = 0;
    virtual void after_exec() = 0;
};

struct MachineConfig {
    // nullptr: the real clock. A virtual clock is owned by the caller.
    Clock* clock = nullptr;
    // How many timer ticks a wait for a key may sleep through when nothing
    // else is due; the ticks slept through are then delivered back to back.
    // 0: 12 on the real clock, 1 (a wake at every tick) on a virtual one.
    unsigned ticks_per_idle_wake = 0;
};

class Machine {
  public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- Serial ports ----
    // COM1-COM4 at their standard addresses and IRQs (pc/serial_ports.h), or
    // a UART at `base` (its eight ports) on `irq`. `line` may be nullptr (a
    // port with nothing attached). Lines are owned by the caller; one that is
    // also a Waitable is waited on while it is wired. Attaching a COM port
    // again plugs in its new line. A UART whose ports overlap another's is
    // refused: the answer is the reason (pc::uart_overlap), empty when the
    // port is in place. A COM port with nothing attached gives way to a UART
    // added on its ports, as a PC's own port is switched off for a card.
    std::string attach_com(int com_number, Line* line, UartKind kind = UartKind::ns16550a);
    std::string add_uart(uint16_t base, int irq, Line* line, UartKind kind = UartKind::ns16550a);
    // A resident FOSSIL driver serving port `port` (0 = COM1) on `line`.
    void install_fossil(int port, Line* line);
    // The host's answers about ports with nothing attached and about
    // inherited sockets (int 14h function 80h). Without it the PC is a plain
    // one: such ports read as no carrier, and function 80h is unknown.
    void set_wiring(Wiring* wiring);

    // ---- Screen and keyboard ----
    const Cell& cell(int row, int column) const;  // 0-based
    int cursor_row() const;                       // 0-based
    int cursor_column() const;
    // The characters of one screen row (0-based), trailing blanks kept.
    std::string row_text(int row) const;
    unsigned bell_count() const;
    // Incremented on every change of the screen, so a display redraws only when needed.
    uint64_t screen_generation() const;

    // BIOS key code: scan code * 256 + character.
    void press_key(uint16_t code);
    void press_ctrl_break();

    // ---- DOS ----
    void map_drive(char letter, const std::string& host_folder);
    void set_current_drive(char letter);
    void set_env(const std::string& name, const std::string& value);
    // What the program wrote to DOS handles 1 and 2, in order: all of it, or
    // when more than console_output_kept bytes came, at least the last
    // console_output_kept / 2 of them (a long visit must not grow the machine).
    static constexpr size_t console_output_kept = 64 * 1024;
    const std::string& console_output() const;
    // Whether console_output() lost its beginning.
    bool console_output_cut() const;
    // Everything the program wrote to DOS handle 3 (AUX), for the host's report.
    const std::string& aux_output() const;
    void set_exec_hooks(ExecHooks* hooks);

    // ---- Waiting ----
    // Something besides the wired lines to wait on (the sysop's terminal);
    // owned by the caller.
    void add_waitable(Waitable* waitable);

    // Asks the running program to end (dos::end_request); a request after
    // the first changes nothing.
    void request_end(dos::EndRequest request);

    // ---- Time ----
    Clock& clock();
    uint32_t tick_count() const;
    // A test's safety net: the program ends with exit code `code` when the
    // virtual clock passes `limit` nanoseconds from its start.
    void set_virtual_time_limit(Nanos limit, int code = 0xFF);
    // Called at every wait and tick, after the devices were serviced; the
    // sysop's display and scenario scripts look at the screens from here.
    void add_observer(std::function<void()> observer);

    // ---- Loader ----
    using ProgramMain = int (*)(int argc, char** argv);
    // Runs `main` as a fresh DOS program: its PROGRAM_DATA as at load, its
    // exit handlers run at exit, its exit code returned. args[0] is the
    // program's name.
    int run_program(ProgramMain main, const std::vector<std::string>& args);
    // The same for a test's body: the body's return value is the exit code.
    int run_program(const std::function<int()>& body);

    // The machine running the current program; a call with none running
    // ends the process with a message. Every port access and interrupt
    // asks for it, so the answer is a load.
    static Machine& current() {
        if (running_ == nullptr) [[unlikely]]
            no_machine_running();
        return *running_;
    }

    struct Impl;
    // The inside of the machine running the current program, as the PC's own
    // services reach it: one load.
    static Impl& current_impl() {
        if (running_impl_ == nullptr) [[unlikely]]
            no_machine_running();
        return *running_impl_;
    }
    // The same for a routine of the vector table, which only a running
    // machine's INT or interrupt calls: no test.
    static Impl& serving_impl() { return *running_impl_; }

    // Names the machine that pc/dos.h calls act on while it lives, for a
    // test that calls them outside a program. run_program names its own.
    class Scope {
      public:
        explicit Scope(Machine& machine);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        Machine* previous_;
    };

    Impl& impl() { return *impl_; }

  private:
    // The machine of the program now running (or that a test names).
    static inline Machine* running_ = nullptr;
    static inline Impl* running_impl_ = nullptr;  // running_'s, kept with it
    static void name_running(Machine* machine);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pc
