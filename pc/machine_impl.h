// The inside of the emulated PC: its devices, vector table, interrupt flag, waits and loader state.
//
// Only pc/ includes this; door code sees the machine through pc/dos.h.
#pragma once

#include <poll.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/clock.h"
#include "pc/dos_files.h"
#include "pc/entry_state.h"
#include "pc/fossil.h"
#include "pc/keyboard_bios.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "pc/serial_ports.h"
#include "pc/timer.h"
#include "pc/uart.h"
#include "pc/video_bios.h"

namespace pc {

// Interrupt numbers the machine itself serves.
namespace vector_number {
constexpr uint8_t timer = 0x08;     // IRQ0
constexpr uint8_t keyboard = 0x09;  // IRQ1
constexpr uint8_t video = 0x10;
constexpr uint8_t serial = 0x14;
constexpr uint8_t keyboard_bios = 0x16;
constexpr uint8_t time_of_day = 0x1A;
constexpr uint8_t ctrl_break = 0x1B;       // called by the keyboard interrupt
constexpr uint8_t user_timer_tick = 0x1C;  // called by the timer interrupt
constexpr uint8_t dos = 0x21;
constexpr uint8_t terminate_address = 0x22;
constexpr uint8_t ctrl_c = 0x23;  // DOS's Ctrl-Break exit
constexpr uint8_t critical_error = 0x24;
}  // namespace vector_number

namespace irq {
constexpr int timer = 0;
constexpr int keyboard = 1;
}  // namespace irq

// Thrown by a program's exit (21h/4Ch) and caught by the loader, so the
// program's stack unwinds back to run_program.
struct ProgramExit {
    int code;
};

struct UartSlot {
    uint16_t base;
    int irq;
    int com_number;  // 1-4 for a COM port, 0 for another UART
    std::unique_ptr<Uart> uart;
    bool irq_asserted = false;  // as last looked at, after its last change
};

struct Machine::Impl : EntryState {
    explicit Impl(MachineConfig config);
    ~Impl();

    RealClock real_clock;
    Clock* clock;
    bool virtual_clock;
    unsigned ticks_per_idle_wake;
    // Ticks due up to this time were slept through by a wait for a key: they
    // are delivered one after another, none lost to the one still latched.
    Nanos owed_ticks_until = 0;


    Timer timer;
    VideoBios video;
    KeyboardBios keyboard;
    AnsiConsole ansi;
    DosFileSystem files;

    using UartSlot = pc::UartSlot;
    std::vector<UartSlot> uarts;
    // The UART reached last (in EntryState) is forgotten whenever the slots
    // change.
    void remember_uart(UartSlot* slot) {
        last_uart = slot;
        last_chip = slot != nullptr ? slot->uart.get() : nullptr;
        last_uart_base = slot != nullptr ? slot->base : no_uart_base;
    }
    std::unique_ptr<FossilDriver> fossil;
    std::map<int, Line*> fossil_lines;  // by port
    Wiring* wiring = nullptr;
    uint8_t irq_levels = 0;          // IRQ inputs as last sampled, for edge detection
    uint8_t uart_irq_lines = 0;      // the IRQ lines some UART's output holds up now
    std::array<uint8_t, 8> uarts_holding_irq{};  // how many hold up each
    bool uart_lines_changed = true;  // a UART was touched since the lines were sampled

    // BIOS data area: ticks since midnight (0040:006C) and the midnight flag (0040:0070).
    uint32_t bios_ticks = 0;
    bool midnight_passed = false;
    dos::EndRequest end_request = dos::EndRequest::none;
    // DOS's break flag, set by its int 1Bh handler, acted on in character services.
    bool break_pending = false;
    // The scan code of an extended key, due on the next character-input call.
    uint8_t pending_scan_code = 0;

    std::map<std::string, std::string> environment;
    // What console_output() shows: the bytes kept, and the text made of them
    // when it is asked for.
    std::array<char, Machine::console_output_kept> console_kept;
    size_t console_kept_size = 0;
    std::string console_output;
    bool console_output_cut = false;
    std::string aux_output;
    ExecHooks* exec_hooks = nullptr;
    // What the machine waits on: the wired lines that are waitable, then
    // those added. Built again whenever a port is wired.
    std::vector<Waitable*> waitables;
    std::vector<Waitable*> added_waitables;
    std::vector<std::function<void()>> observers;
    std::optional<Nanos> time_limit;
    int time_limit_code = 0xFF;

    // Loader.
    static constexpr size_t max_exit_handlers = 32;
    std::vector<void (*)()> exit_handlers;
    bool program_running = false;

    // Idle detection: runs of polls that found nothing new, each held at the
    // length that makes a poll wait, so that activity (every port write) ends
    // all three with one store.
    struct alignas(8) IdleRuns {
        uint16_t key_checks = 0;
        uint16_t port_reads = 0;  // the same value from the same port
        uint16_t status_polls = 0;
        uint16_t unused = 0;  // makes the whole record one word to clear
    };
    IdleRuns idle_runs;
    // The port and the value of the last read, as one word to compare.
    uint32_t last_read = 0;
    static uint32_t port_read_key(uint16_t port, uint8_t value) {
        return uint32_t(port) << 8 | value;
    }
    uint64_t idle_screen_generation = 0;  // the screen's, as the polls last saw it
    unsigned waits_without_progress = 0;
    // On the virtual clock, this many entry points without a wait count as one.
    static constexpr unsigned entries_per_forced_wait = 100'000;
    // A busy program passes entry points every few tens of nanoseconds, and a
    // read of the real clock costs about as much as one: reading it at one in
    // so many still sees a tick within some microseconds.
    static constexpr unsigned entries_per_clock_read = 256;
    unsigned entries_since_wait = 0;
    // The countdown to the next look (looks_in) is in EntryState.
    unsigned looks_span = 1;  // what looks_in was last set to
    // On the real clock the entry points between two reads go by the time
    // last read; these are counted at each look and by entry_time().
    unsigned entries_since_clock_read = 0;
    Nanos entry_time_read = 0;
    bool servicing = false;
    // When the devices were last serviced: a tick that a wait has just
    // served is not served again.
    Nanos serviced_at = 0;

    // The handles of the last poll, kept so a wait allocates nothing: each
    // entry's waitable, and the waitables whose handle reported something.
    // A waitable with a handle has host I/O to do only then.
    std::vector<pollfd> poll_fds;
    std::vector<Waitable*> poll_waitables;
    std::vector<Waitable*> ready_waitables;

    // ---- Interrupts (interrupts.cpp) ----
    // STI (with what became pending delivered) or CLI; every interrupt
    // guard ends with one, so it is inline.
    void set_interrupt_flag(bool on) {
        if (!on) {
            interrupt_flag = false;
            return;
        }
        if (!enable_unless_look_due()) look_at_entry(false);
    }
    // STI up to its look: false when this entry point must look, which the
    // caller then does (look_at_entry(false)) before it goes on. For a
    // service whose common way calls nothing.
    bool enable_unless_look_due() {
        interrupt_flag = true;
        if (pic.has_requests()) ask_look();
        return !needs_look();
    }
    // IF was put back as it was before an INT or an interrupt handler.
    void restore_interrupt_flag(bool saved) {
        interrupt_flag = saved;
        if (saved && pic.has_requests()) ask_look();
    }
    // Latches IRQ edges and due timer ticks in the PIC.
    void sample_irq_lines(Nanos now);
    // A tick is due: it is latched (or, while the last one waits, lost or
    // owed), and the devices are serviced unless a wait just did.
    void latch_due_tick(Nanos now);
    // Runs the ISRs of pending IRQs while the interrupt flag is set.
    void deliver_pending();
    void deliver_pending(Nanos now);
    // The time as entry points go by it: the virtual clock as it stands, the
    // real clock as read at most a few entry points ago. Counts as an entry
    // point itself.
    Nanos entry_time() {
        if (virtual_clock) return clock->now();
        if (++entries_since_clock_read >= entries_per_clock_read) {
            entries_since_clock_read = 0;
            entry_time_read = clock->now();
        }
        return entry_time_read;
    }
    // A UART's registers or state changed: its IRQ output is looked at again.
    // A rising output is an edge for the PIC to latch at the next entry
    // point; a falling one latches nothing and only lowers the line.
    void uart_changed(UartSlot& slot) { uart_changed(slot, *slot.uart); }
    void uart_changed(UartSlot& slot, const Uart& chip) {
        const bool asserted = chip.irq_asserted();
        if (asserted == slot.irq_asserted) return;
        slot.irq_asserted = asserted;
        if (asserted) {
            irq_output_rose(slot);
            uart_lines_changed = true;
            ask_look();
        } else {
            irq_output_fell(slot);
        }
    }
    // The slot's UART holds up its IRQ line (if the PIC has one of that number).
    void irq_output_rose(const UartSlot& slot) {
        if (unsigned(slot.irq) >= uarts_holding_irq.size()) return;
        ++uarts_holding_irq[slot.irq];
        uart_irq_lines = uint8_t(uart_irq_lines | (1u << slot.irq));
    }
    // The slot's IRQ line goes low unless another UART on it still holds it up.
    void irq_output_fell(const UartSlot& slot);
    // uart_irq_lines as the slots now stand.
    void recount_uart_irq_lines();
    // Whether anything waits to be done at an entry point: a tick due, a
    // UART's IRQ output changed, a request the PIC may deliver.
    bool entry_work(Nanos now) const {
        return now >= timer.next_tick() || uart_lines_changed ||
               (interrupt_flag && pic.has_requests());
    }
    // An entry point of the PC: edges sampled, pending interrupts delivered.
    // On the virtual clock a long run of them without a wait also lets time
    // pass, as the instructions between them would take time on a PC; a
    // program that never polls idly still reaches its ticks and time limit.
    [[gnu::always_inline]] void entry_point() {
        if (needs_look()) look_at_entry(true);
    }
    // Whether this entry point looks at the machine.
    [[gnu::always_inline]] bool needs_look() { return --looks_in == 0; }
    // The next entry point looks; those counted down so far still count
    // towards the next read of the real clock.
    void ask_look() {
        entries_since_clock_read += looks_span - looks_in;
        looks_in = looks_span = 1;
    }
    // An entry point that looks: the entry points counted down to it (not
    // itself, which entry_time() counts) go towards the next clock read.
    void count_looked_entries() {
        entries_since_clock_read += looks_span - 1;
        looks_in = looks_span = 1;
    }
    // Delivers what is pending. An entry point that passes for busy
    // (`busy`, not an STI) counts towards a forced wait on the virtual clock.
    [[gnu::noinline]] void look_at_entry(bool busy);
    // The machine was looked at: the next entry point looks again if work is
    // left, or else the one at the next read of the real clock.
    void plan_next_look() {
        entries_since_clock_read += looks_span - looks_in;
        // A handler's entry points may have used up the count to the next
        // read: that one is the next entry point.
        if (virtual_clock || entry_work(entry_time_read) ||
            entries_since_clock_read >= entries_per_clock_read) {
            looks_in = looks_span = 1;
            return;
        }
        looks_in = looks_span = entries_per_clock_read - entries_since_clock_read;
    }

    // ---- Serial ports (machine.cpp) ----
    // Puts a UART in place as attach_com and add_uart describe.
    std::string place_uart(uint16_t base, int irq, int com_number, Line* line, UartKind kind);
    bool gives_way(const UartSlot& slot, int com_number) const;
    FossilDriver& fossil_driver();
    void add_fossil_port(int port, Line* line);
    // Asks the wiring about a port with nothing attached; its exit code, if
    // any, ends the program here.
    void report_unwired(const UnwiredPort& port);

    // ---- Ports (ports.cpp) ----
    uint8_t read_port(uint16_t port);
    void write_port(uint16_t port, uint8_t value);
    // A driver talks to one UART at a time: the one it reached last is asked first.
    UartSlot* uart_at(uint16_t port) {
        if (UartSlot* slot = last_uart_at(port)) return slot;
        return find_uart(port);
    }
    // The UART reached last, if `port` is one of its registers.
    UartSlot* last_uart_at(uint16_t port) const {
        if (uint32_t(port) - last_uart_base >= uart_port_count) return nullptr;
        return last_uart;
    }
    UartSlot* find_uart(uint16_t port);

    // ---- Waiting (idle.cpp) ----
    // Something happened that a polling program would act on: idle runs end.
    void note_activity() {
        idle_runs = IdleRuns{};
    }
    // A change of the screen is activity too, noted here rather than at each
    // of the video BIOS's requests: the polls look at the screen's generation.
    void note_screen_activity() {
        if (video.generation() == idle_screen_generation) return;
        idle_screen_generation = video.generation();
        note_activity();
    }
    // A poll that found nothing; a run of them blocks until the next event.
    void empty_key_check();
    bool idle_waits_allowed() const;
    void status_poll();
    // A port read: a run of reads of the same value from the same port
    // blocks until the next event. A read that differs from the last, as a
    // driver's do, ends that run inline and looks at nothing else: a change
    // of the screen ends every run, and each poll looks for one before it
    // lengthens its run.
    void port_read_polled(uint16_t port, uint8_t value) {
        if (!new_port_read(port, value)) [[unlikely]]
            same_port_read_again();
    }
    // Ends the run when this read differs from the last; false when it is
    // the same again.
    bool new_port_read(uint16_t port, uint8_t value) {
        const uint32_t read = port_read_key(port, value);
        if (read == last_read) return false;
        last_read = read;
        idle_runs.port_reads = 0;
        return true;
    }
    void same_port_read_again();
    // The waitables and the wired lines among them.
    void collect_waitables();
    // Devices move data; at waits and at each tick. Waitables get their host
    // I/O first, when they have no handle or their handle reported something.
    void service_devices(Nanos now);
    bool needs_service(Waitable* waitable) const;
    // Fills poll_fds and poll_waitables; false when there is no handle to poll.
    bool gather_handles();
    // Notes the waitables whose handles reported something. True when one is
    // readable or writable; handles that reported only a hang-up or an error
    // are left out of the polls that follow in the same wait.
    bool take_poll_results();
    // What the UARTs' transmitters hold goes to their lines; true when any moved.
    bool catch_up_transmitters();
    // Lets the transmitters catch up: what they hold goes to the lines, and
    // each FIFO emptied raises its interrupt, so the program refills it; until
    // the lines take no more or the program has nothing more to send.
    void send_held_output();
    // Asks every handle without waiting, then services the devices: for a
    // tick that falls while the program is busy.
    void service_now(Nanos now);
    // The program opens a port on `line`: its host side is asked at once,
    // without waiting, so a far end that is already gone shows as no carrier
    // at the open rather than at the next wait.
    void look_at_line(Line* line);
    // Blocks until the next event (or `until`), then services the devices and
    // delivers what became pending.
    // A wait for a key (`for_key`) with nothing else due sleeps through
    // several ticks.
    void wait_for_event(std::optional<Nanos> until = std::nullopt, bool for_key = false);
    void block_until(Nanos now, Nanos deadline);
    // The earliest of the waitables' next events and the devices' time-outs.
    std::optional<Nanos> next_event(Nanos now);
    void delay(unsigned ms);

    // ---- DOS (dos_services.cpp) ----
    void console_write(const uint8_t* bytes, size_t count);
    // One byte of character output, as functions 01h, 02h and 06h write it.
    // What it calls it calls last, and a byte that only moves the console's
    // parser along (most of a colour sequence) calls nothing.
    void console_write(uint8_t byte) {
        if (console_kept_size == console_kept.size()) [[unlikely]] {
            console_write_after_cut(byte);
            return;
        }
        console_kept[console_kept_size++] = char(byte);
        if (!ansi.advance(byte)) [[unlikely]] {
            console_act_on(byte);
            return;
        }
        note_activity();
    }
    // A byte that the console draws or acts on, and the activity it is.
    [[gnu::noinline]] void console_act_on(uint8_t byte);
    // A byte that finds the kept output full: the oldest goes first.
    [[gnu::noinline]] void console_write_after_cut(uint8_t byte);
    // Keeps what console_output() shows: its tail once it grows long.
    void keep_console_output(const char* bytes, size_t count);
    // Once `count` more bytes would not fit, drops the oldest so that at
    // most half is kept with the last of the new ones; how many of those
    // are kept.
    size_t make_room_for_console_output(size_t count);
    const std::string& console_output_text();
    // Ctrl-C at the head of the key queue, or a Ctrl-Break seen: int 23h.
    void check_break() {
        if (break_due()) check_break_keys();
    }
    bool break_due() const { return break_pending || !keyboard.empty(); }
    void check_break_keys();

    // ---- Loader (loader.cpp) ----
    int run(const std::function<int()>& body);
};

// The default handlers the machine starts with.
void bios_timer_isr(dos::Regs& regs);        // 08h
void bios_time_of_day_isr(dos::Regs& regs);  // 1Ah
void dos_isr(dos::Regs& regs);               // 21h
void dos_break_flag_isr(dos::Regs& regs);    // 1Bh as DOS sets it
void dos_ctrl_c_exit_isr(dos::Regs& regs);   // 23h: ends the program
void serial_bios_isr(dos::Regs& regs);       // 14h: FOSSIL when resident, else plain BIOS
void unexpected_irq_isr(dos::Regs& regs);    // IRQ vectors nobody claimed
void iret_isr(dos::Regs& regs);              // does nothing

}  // namespace pc
