// The emulated PC: wiring of its devices and the machine's public face.
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "pc/machine_impl.h"
#include "pc/serial_ports.h"

namespace pc {

namespace {

// About 0.66 s: a waiting door wakes 1.5 times a second instead of 18.2.
constexpr unsigned default_ticks_per_idle_wake = 12;

// One hour past midnight is 360,000 hundredths, which at about 18.2 ticks a second comes to
// roughly 65,500 ticks.
uint32_t ticks_since_midnight(const LocalDateTime& t) {
    // Widened to 64 bits before multiplying: a day's hundredths times the timer's input rate
    // overflows 32 bits. Dividing last loses only the fraction of a tick.
    int64_t hundredths = ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
    return uint32_t(hundredths * Timer::input_hz / (int64_t(Timer::boot_divisor) * 100));
}

}  // namespace

Machine::Impl::Impl(MachineConfig config)
    : clock(config.clock ? config.clock : &real_clock), virtual_clock(clock->is_virtual()),
      ticks_per_idle_wake(config.ticks_per_idle_wake != 0 ? config.ticks_per_idle_wake
                          : virtual_clock                 ? 1
                                                          : default_ticks_per_idle_wake),
      timer(clock->now()) {
    // Order matters from here on: every vector first gets a handler that does nothing, then the
    // eight IRQ vectors get the unexpected-IRQ one, and the specific handlers overwrite both.
    // Vectors not named below, such as 1Ch and 24h, keep iret_isr.
    vectors.fill(&iret_isr);
    for (int line = 0; line < 8; ++line) vectors[pic.vector_base() + line] = &unexpected_irq_isr;
    vectors[vector_number::timer] = &bios_timer_isr;
    vectors[vector_number::keyboard] = &keyboard_irq_isr;
    vectors[vector_number::video] = &video_bios_isr;
    vectors[vector_number::serial] = &serial_bios_isr;
    vectors[vector_number::keyboard_bios] = &keyboard_bios_isr;
    vectors[vector_number::time_of_day] = &bios_time_of_day_isr;
    vectors[vector_number::ctrl_break] = &dos_break_flag_isr;
    vectors[vector_number::dos] = &dos_isr;
    vectors[vector_number::ctrl_c] = &dos_ctrl_c_exit_isr;
    bios_ticks = ticks_since_midnight(clock->local_time());
}

Machine::Impl::~Impl() = default;

Machine::Machine(MachineConfig config) : impl_(std::make_unique<Impl>(config)) {}

// A machine destroyed while it is the named one clears the name, so a later call stops in
// no_machine_running instead of following a dangling pointer. Another machine's name is left
// alone.
Machine::~Machine() {
    if (running_ == this) name_running(nullptr);
}

// The three pointers change only together. The entry state is never null after this: with no
// machine it points at no_machine_entry.
void Machine::name_running(Machine* machine) {
    running_ = machine;
    running_impl_ = machine != nullptr ? machine->impl_.get() : nullptr;
    running_entry_state = running_impl_ != nullptr ? running_impl_ : &no_machine_entry;
}

void no_machine_running() {
    std::fputs("pc: a DOS or BIOS call with no program running: no machine to act on"
               " (run it through Machine::run_program, or name the machine with"
               " Machine::Scope)\n",
               stderr);
    // Must not return: current() and current_impl() dereference their null pointer right after
    // this call.
    std::abort();
}

// ---- Serial ports ----

std::string Machine::attach_com(int com_number, Line* line, UartKind kind) {
    if (com_number < 1 || com_number > com_port_count)
        return "COM" + std::to_string(com_number) + " is not a COM port";
    const ComPort& port = com_ports[com_number - 1];
    return impl_->place_uart(port.base, port.irq, com_number, line, kind);
}

std::string Machine::add_uart(uint16_t base, int irq, Line* line, UartKind kind) {
    return impl_->place_uart(base, irq, 0, line, kind);
}

// The slot that a UART coming in as `com_number` (0: not a COM port) takes
// the place of: the same COM port, or an empty COM port under another UART.
bool Machine::Impl::gives_way(const UartSlot& slot, int com_number) const {
    // Attaching COM2 displaces the slot numbered 2 even if it has a line. Adding a UART with
    // number 0 displaces only COM slots without a line, never another slot numbered 0.
    if (com_number != 0) return slot.com_number == com_number;
    return slot.com_number != 0 && slot.uart->line() == nullptr;
}

std::string Machine::Impl::place_uart(uint16_t base, int irq, int com_number, Line* line,
                                      UartKind kind) {
    // The overlap test sees only the slots that would stay, and nothing is changed before it
    // passes, so a refusal leaves the wiring as it was.
    std::vector<PlacedUart> placed;
    for (const UartSlot& slot : uarts)
        if (!gives_way(slot, com_number)) placed.push_back({slot.base, slot.com_number});
    std::string refusal = uart_overlap(base, placed);
    if (!refusal.empty()) return refusal;

    UartSlot incoming{base, irq, com_number, std::make_unique<Uart>(kind, line)};
    // Without the test for 0, a second added UART would replace the first, as both carry that
    // number.
    auto same_port = std::find_if(uarts.begin(), uarts.end(), [&](const UartSlot& slot) {
        return com_number != 0 && slot.com_number == com_number;
    });
    if (same_port != uarts.end()) {
        *same_port = std::move(incoming);
    } else {
        // Only an empty COM port on the new UART's own ports goes; empty ones elsewhere stay. For
        // a COM port arriving here no slot gives way, so nothing is erased.
        std::erase_if(uarts, [&](const UartSlot& slot) {
            return gives_way(slot, com_number) && uart_ports_overlap(slot.base, base);
        });
        uarts.push_back(std::move(incoming));
    }
    // The remembered UART is a pointer into the vector, and its chip may just have been destroyed,
    // so it is dropped before the next port access.
    remember_uart(nullptr);
    // The counts per IRQ line still include the outputs of replaced slots, so they are rebuilt
    // from the slots now present.
    recount_uart_irq_lines();
    uart_lines_changed = true;
    ask_look();
    collect_waitables();
    return {};
}

void Machine::install_fossil(int port, Line* line) { impl_->add_fossil_port(port, line); }

void Machine::set_wiring(Wiring* wiring) { impl_->wiring = wiring; }

FossilDriver& Machine::Impl::fossil_driver() {
    if (!fossil) {
        fossil = std::make_unique<FossilDriver>();
        // Created at first use. The callback may hold `this` because the machine keeps its Impl at
        // one heap address and the Impl owns the driver.
        fossil->set_wait([this] { wait_for_event(); });
    }
    return *fossil;
}

void Machine::Impl::add_fossil_port(int port, Line* line) {
    fossil_driver().add_port(port, line);
    fossil_lines[port] = line;
    collect_waitables();
}

void Machine::Impl::report_unwired(const UnwiredPort& port) {
    if (wiring == nullptr) return;
    // An answer of 0 lets the program go on; any other unwinds it to the loader as its exit code.
    if (int code = wiring->unwired(port); code != 0) throw ProgramExit{code};
}

// ---- Screen and keyboard ----

const Cell& Machine::cell(int row, int column) const { return impl_->video.cell(row, column); }
int Machine::cursor_row() const { return impl_->video.cursor_row(); }
int Machine::cursor_column() const { return impl_->video.cursor_column(); }
unsigned Machine::bell_count() const { return impl_->video.bell_count(); }
uint64_t Machine::screen_generation() const { return impl_->video.generation(); }

std::string Machine::row_text(int row) const {
    std::string text;
    for (int column = 0; column < screen_columns; ++column)
        text += char(impl_->video.cell(row, column).character);
    return text;
}

void Machine::press_key(uint16_t code) {
    impl_->keyboard.push(code);
    impl_->note_activity();
}

void Machine::press_ctrl_break() {
    // Ctrl-Break goes through IRQ1, not the key queue: the flag is set before the request is
    // raised, and the look makes the next entry point notice it.
    impl_->keyboard.break_pressed = true;
    impl_->pic.raise(irq::keyboard);
    impl_->ask_look();
    impl_->note_activity();
}

// ---- DOS ----

void Machine::map_drive(char letter, const std::string& host_folder) {
    impl_->files.map_drive(letter, host_folder);
}
void Machine::set_current_drive(char letter) { impl_->files.set_current_drive(letter); }

void Machine::set_env(const std::string& name, const std::string& value) {
    std::string key;
    // Only ASCII letters are folded, whatever the locale, so "Path" and "PATH" are one variable
    // and the later value wins.
    for (char c : name) key += char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    impl_->environment[key] = value;
}

const std::string& Machine::console_output() const { return impl_->console_output_text(); }
bool Machine::console_output_cut() const { return impl_->console_output_cut; }
const std::string& Machine::aux_output() const { return impl_->aux_output; }
void Machine::set_exec_hooks(ExecHooks* hooks) { impl_->exec_hooks = hooks; }

// ---- Waiting ----

void Machine::add_waitable(Waitable* waitable) {
    // Kept in a list of its own because collect_waitables builds the full list anew at each wiring
    // change.
    impl_->added_waitables.push_back(waitable);
    impl_->collect_waitables();
}

// ---- Time ----

Clock& Machine::clock() { return *impl_->clock; }
uint32_t Machine::tick_count() const { return impl_->bios_ticks; }

void Machine::request_end(dos::EndRequest request) {
    if (impl_->end_request == dos::EndRequest::none) impl_->end_request = request;
}

void Machine::set_virtual_time_limit(Nanos limit, int code) {
    impl_->time_limit = limit;
    impl_->time_limit_code = code;
}

void Machine::add_observer(std::function<void()> observer) {
    impl_->observers.push_back(std::move(observer));
}

// ---- Loader ----

int Machine::run_program(ProgramMain main, const std::vector<std::string>& args) {
    // A copy, so the program gets writable strings that live until it returns.
    std::vector<std::string> storage = args;
    if (storage.empty()) storage.push_back("PROGRAM.EXE");
    std::vector<char*> argv;
    // Pointers are taken only once storage has its final size, since growing it would move the
    // strings.
    for (auto& arg : storage) argv.push_back(arg.data());
    // The closing null is not counted: two arguments give argc 2 and three entries.
    argv.push_back(nullptr);
    int argc = int(storage.size());
    return run_program([&] { return main(argc, argv.data()); });
}

int Machine::run_program(const std::function<int()>& body) {
    // The scope restores the previous machine even when the run leaves by an exception.
    Scope scope(*this);
    return impl_->run(body);
}

// The old name is saved before the new one is set. Scopes must end in reverse order of their
// creation, or a machine that is no longer current gets named again.
Machine::Scope::Scope(Machine& machine) : previous_(running_) { name_running(&machine); }

Machine::Scope::~Scope() { name_running(previous_); }

}  // namespace pc
