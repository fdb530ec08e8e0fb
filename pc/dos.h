// What a DOS program sees of the PC: interrupts, ports, delays and DOS services.
//
// Door code includes this header and nothing else of the machine. Every call
// acts on the machine that is running the current program (see pc/machine.h);
// interrupts that are due are delivered inside these calls while the
// interrupt flag is set.
#pragma once

#include <cstdint>

#include "pc/entry_state.h"
#include "pc/regs.h"

namespace dos {

// ---- Interrupts ---------------------------------------------------------

namespace detail {
// The calls behind the inline entry points below, for when they look at
// the machine.
[[gnu::noinline]] void call_handler_after_look(uint8_t vector, Regs& regs);
[[gnu::noinline]] void handler_returned_and_look(bool saved);
[[gnu::noinline]] void clear_interrupt_flag_after_look();
[[gnu::noinline]] void interrupts_on_and_look();
}  // namespace detail

// INT n: calls the routine in the vector table with the given registers.
// INT pushes the flags and clears IF; IRET puts them back.
inline void int86(uint8_t vector, Regs& regs) {
    pc::EntryState& cpu = pc::running_entry();
    if (--cpu.looks_in == 0) [[unlikely]] {
        detail::call_handler_after_look(vector, regs);
        return;
    }
    const bool saved = cpu.interrupt_flag;
    cpu.interrupt_flag = false;
    cpu.vectors[vector](regs);
    // Found again rather than kept across the routine, which may have ended
    // the program or named another machine.
    pc::EntryState& after = pc::running_entry();
    after.interrupt_flag = saved;
    if ((saved && after.pic.has_requests()) || after.looks_in == 1) [[unlikely]] {
        detail::handler_returned_and_look(saved);
        return;
    }
    --after.looks_in;
}

Isr getvect(uint8_t vector);
void setvect(uint8_t vector, Isr isr);

// CLI
inline void disable() {
    pc::EntryState& cpu = pc::running_entry();
    if (--cpu.looks_in == 0) [[unlikely]] {
        detail::clear_interrupt_flag_after_look();
        return;
    }
    cpu.interrupt_flag = false;
}

// STI, with what became pending delivered.
inline void enable() {
    pc::EntryState& cpu = pc::running_entry();
    cpu.interrupt_flag = true;
    if (cpu.pic.has_requests() || cpu.looks_in == 1) [[unlikely]] {
        detail::interrupts_on_and_look();
        return;
    }
    --cpu.looks_in;
}

// PUSHF / CLI ... POPF: interrupts are off for the guard's lifetime and the
// flag is put back as it was.
class InterruptGuard {
  public:
    InterruptGuard() : was_enabled_(pc::running_entry().interrupt_flag) { disable(); }
    ~InterruptGuard() {
        if (was_enabled_) enable();
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    bool was_enabled_;
};

bool interrupts_enabled();

// ---- Ports and time -----------------------------------------------------

uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// Waits, with interrupts delivered, for at least `ms` milliseconds.
void delay(unsigned ms);

// ---- DOS services -------------------------------------------------------

// DOS error codes, as int 21h returns them in AX with carry set.
enum DosError : uint16_t {
    dos_ok = 0x00,
    dos_invalid_function = 0x01,
    dos_file_not_found = 0x02,
    dos_path_not_found = 0x03,
    dos_too_many_open_files = 0x04,
    dos_access_denied = 0x05,
    dos_invalid_handle = 0x06,
    dos_invalid_access = 0x0C,
    dos_sharing_violation = 0x20,
    dos_lock_violation = 0x21,
    dos_disk_full = 0x27,
    dos_file_exists = 0x50,
};

enum class Access : uint8_t {
    read = 0,
    write = 1,
    read_write = 2
};

// Sharing modes of open (21h/3Dh, bits 4-6).
enum class Share : uint8_t {
    compatibility = 0,
    deny_all = 1,
    deny_write = 2,
    deny_read = 3,
    deny_none = 4,
};

enum class SeekFrom : uint8_t {
    start = 0,
    current = 1,
    end = 2
};

using Handle = int16_t;
constexpr Handle no_handle = -1;

// Standard handles of every program.
constexpr Handle stdout_handle = 1;
constexpr Handle stderr_handle = 2;
// DOS's auxiliary device. On this PC it is the host's own report: what a
// program writes there reaches the board's log of the door program (its
// standard error) when the program has ended, never a screen or a caller.
constexpr Handle stdaux_handle = 3;

// Each returns dos_ok or a DosError. Paths are DOS paths: a drive letter is
// optional, `\` and `/` separate, names match regardless of case.
uint16_t open(const char* path, Access access, Share share, Handle& handle);
// 3Ch: create or truncate. A name that is a symbolic link, or a file with
// other hard links, is refused with dos_access_denied: a file made here is
// never one that another name also reaches.
uint16_t create(const char* path, Handle& handle);
// 5Bh: dos_file_exists if it exists. A name that is a symbolic link to a
// file not there yet makes that file, as the link's owner meant it to exist.
uint16_t create_new(const char* path, Handle& handle);
// The most bytes one read or write moves (its count is CX).
constexpr uint16_t largest_transfer = 0xFFFF;
uint16_t read(Handle handle, void* buffer, uint16_t count, uint16_t& done);
// What is written to a file made by create or create_new is held, as DOS
// holds it in its buffers, until the program's next file call of another kind
// (commit, close, seek, read, ...) or a write through another handle; a full
// disk met then is that call's error.
uint16_t write(Handle handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t seek(Handle handle, int32_t offset, SeekFrom from, uint32_t& position);
uint16_t commit(Handle handle);  // 68h: flush the file to disk
uint16_t close(Handle handle);
uint16_t remove(const char* path);  // 41h
// 56h. Unlike DOS, an existing target is replaced in one step, so a file
// written beside its old version can take its place safely. The replaced
// file's permission bits and owner pass to the new one; a target that is a
// symbolic link stays one, and the file it names is replaced; a target that
// may not be written (read-only) is refused with dos_access_denied, and so
// is a source that is a symbolic link (a file is moved, never a link).
uint16_t rename(const char* from, const char* to);

// 5Ch: locks or unlocks `length` bytes from `offset` for this handle alone,
// as a program on a network drive does around a change of a shared file.
// The region may lie past the file's end. dos_lock_violation when another
// handle holds part of it, or when the file was replaced since this handle
// opened it (its name now names another file): the program closes, opens
// it again and retries. A lock ends with the handle.
uint16_t lock(Handle handle, uint32_t offset, uint32_t length);
uint16_t unlock(Handle handle, uint32_t offset, uint32_t length);

// Not a DOS call: which version of a file a handle reads, as a network
// redirector knows it from the server. Two versions are equal only when
// nothing replaced or wrote the file between them, so a program can tell
// cheaply whether a file that others replace has changed since it read it.
struct FileVersion {
    uint64_t device, inode, size;
    int64_t modified_ns;
};
uint16_t file_version(Handle handle, FileVersion& version);
bool same_version(const FileVersion& a, const FileVersion& b);

struct Date {
    uint16_t year;
    uint8_t month, day, day_of_week;
};
struct Time {
    uint8_t hour, minute, second, hundredths;
};
Date get_date();  // 2Ah
Time get_time();  // 2Ch

// The program's environment; nullptr when the name is not set.
const char* getenv(const char* name);

// The PC's screen is shown to nobody when its environment holds
// PEST_DISPLAY=none: the host runs it headless.
constexpr const char* display_variable = "PEST_DISPLAY";
constexpr const char* no_display = "none";

// Not a DOS call: whether the machine's owner has asked the program to end
// its run, as a modem's hang-up ends a call: the system is shutting down, or
// the session around the program (a terminal, a telnet server's connection)
// was closed. The first request stays for the rest of the run.
enum class EndRequest : uint8_t {
    none,
    shutdown,
    hang_up,
};
EndRequest end_request();

// 4Bh: runs a program and waits for it. Returns its exit code, or -1 with
// `error` set when it could not be started.
int exec(const char* program, const char* arguments, uint16_t& error);

// Exit handlers run at program exit, last registered first.
int atexit(void (*handler)());
// 4Ch: ends the program with its exit code.
[[noreturn]] void exit(int code);

}  // namespace dos

// A program's global data: zero or initialised as written, and put back to
// that state each time the loader starts the program, as a DOS program is
// loaded fresh from disk. Every global of door and application code carries it:
//
//     PROGRAM_DATA constinit DoorState door_state{};
#define PROGRAM_DATA __attribute__((section("program_data")))
