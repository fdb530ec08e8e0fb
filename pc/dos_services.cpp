// DOS's int 21h: console character services, vectors, date and time, exit; and the typed DOS calls.
#include <algorithm>
#include <cstring>
#include <string>

#include "pc/dos.h"
#include "pc/dos_exec.h"
#include "pc/machine_impl.h"

namespace pc {

namespace {

// Answers int 21h by the function number in AH, on the caller's registers in place, and gives
// programs typed calls for the same services. dos_isr serves character output itself and hands the
// rest to serve_other; console text goes both to a bounded record and to the ANSI screen code.
// Calls that look for a break do so before their own work, and an exit leaves as a ProgramExit
// exception. In namespace dos most file calls go straight to the machine's DosFileSystem, while
// write and the date and time calls raise int 21h. The int 14h handler here chooses between the
// FOSSIL driver and the plain BIOS answers.
enum class DosFunction : uint8_t {
    read_char_echo = 0x01,
    write_char = 0x02,
    direct_console = 0x06,
    read_char_raw = 0x07,
    read_char = 0x08,
    write_string = 0x09,
    input_status = 0x0B,
    set_vector = 0x25,
    get_date = 0x2A,
    get_time = 0x2C,
    get_version = 0x30,
    get_vector = 0x35,
    write_handle = 0x40,
    terminate = 0x4C,
};

constexpr uint8_t ctrl_c_character = 0x03;
constexpr uint8_t direct_input_request = 0xFF;  // 06h with DL = FFh reads
constexpr uint8_t string_terminator = '$';
constexpr uint16_t dos_version = 0x1E03;  // 3.30: AL major, AH minor
constexpr int ctrl_c_exit_code = 0;

Machine::Impl& machine() { return Machine::current_impl(); }

// Function 40h sends these two handles to the screen. Standard input is not among them, so a write
// to it goes to the file system like one to a file handle.
bool is_console_handle(uint16_t handle) {
    return handle == dos::stdout_handle || handle == dos::stderr_handle;
}

// A key for the character-input functions: an extended key comes as 00h,
// its scan code on the next call.
uint8_t take_input_char(Machine::Impl& m) {
    // The second half of an extended key goes out before the keyboard is asked again, or the scan
    // code would be lost behind the next key.
    if (m.pending_scan_code) {
        uint8_t scan = m.pending_scan_code;
        m.pending_scan_code = 0;
        return scan;
    }
    dos::Regs regs{};
    regs.set_ah(uint8_t(KeyboardFunction::read));
    dos::int86(vector_number::keyboard_bios, regs);
    // F1, for example, comes from the keyboard BIOS as AX = 3B00h: this call returns 00h and keeps
    // 3Bh, and the next call returns 3Bh.
    if (regs.al() == 0) m.pending_scan_code = regs.ah();
    return regs.al();
}

// Looks without taking the key. A kept scan code counts as input even when the keyboard buffer is
// empty, so a program that polls still gets the second half of an extended key.
bool input_waiting(Machine::Impl& m) {
    if (m.pending_scan_code) return true;
    dos::Regs regs{};
    regs.set_ah(uint8_t(KeyboardFunction::check));
    dos::int86(vector_number::keyboard_bios, regs);
    return !regs.zero;
}

}  // namespace

// The record gets the bytes as they were sent, escape sequences included, before the ANSI code
// handles them.
void Machine::Impl::console_write(const uint8_t* bytes, size_t count) {
    keep_console_output(reinterpret_cast<const char*>(bytes), count);
    for (size_t i = 0; i < count; ++i) ansi.put(bytes[i]);
    note_activity();
}

// Adds nothing to the kept console output, unlike console_write.
void Machine::Impl::console_act_on(uint8_t byte) {
    ansi.act_on(byte);
    note_activity();
}

// With a full record the cut leaves half the limit less one byte, so the write that follows has
// room and brings it to exactly half.
void Machine::Impl::console_write_after_cut(uint8_t byte) {
    make_room_for_console_output(1);
    console_write(byte);
}

void Machine::Impl::keep_console_output(const char* bytes, size_t count) {
    // Function 09h with a null pointer arrives here with count 0, and a null source must not reach
    // memcpy.
    if (count == 0) return;
    // This may shift the old text and lower console_kept_size, so the size is read only
    // afterwards. When not all the new bytes fit, the last ones are kept.
    const size_t kept = make_room_for_console_output(count);
    std::memcpy(console_kept.data() + console_kept_size, bytes + count - kept, kept);
    console_kept_size += kept;
}

// Returns how many of the new bytes to store, and leaves space for them after console_kept_size.
// With a limit of 1000, 900 bytes held and 200 coming, the newest 300 old bytes move to the front
// and 200 is returned, 500 in all; with 700 coming, no old byte stays and 500 is returned. Cutting
// to half, not just to the limit, keeps a full record from being moved again for each further
// byte.
size_t Machine::Impl::make_room_for_console_output(size_t count) {
    constexpr size_t half = Machine::console_output_kept / 2;
    const size_t size = console_kept_size;
    if (size + count <= Machine::console_output_kept) return count;
    const size_t new_kept = std::min(count, half);
    const size_t old_kept = std::min(size, half - new_kept);
    std::memmove(console_kept.data(), console_kept.data() + size - old_kept, old_kept);
    console_kept_size = old_kept;
    console_output_cut = true;
    return new_kept;
}

// The result refers to one string that the next call overwrites, so a caller that needs an earlier
// text must copy it.
const std::string& Machine::Impl::console_output_text() {
    console_output.assign(console_kept.data(), console_kept_size);
    return console_output;
}

void Machine::Impl::check_break_keys() {
    // Only the key at the head of the buffer counts: a Ctrl-C typed behind other keys is seen once
    // those have been read. The low byte of the entry is the character.
    bool ctrl_c = !keyboard.empty() && (keyboard.peek() & 0xFF) == ctrl_c_character;
    if (!ctrl_c && !break_pending) return;
    // Cleared before int 23h is raised, so a handler that calls DOS itself does not meet the same
    // break again.
    break_pending = false;
    keyboard.clear();  // DOS drops the type-ahead with the break
    // Goes to the ANSI code directly, so the ^C is shown but not added to the kept console output.
    for (uint8_t c : {uint8_t('^'), uint8_t('C'), uint8_t('\r'), uint8_t('\n')}) ansi.put(c);
    dos::Regs regs{};
    int86(vector_number::ctrl_c, regs);
    // A handler that returns with carry set asks DOS to end the program.
    if (regs.carry) throw ProgramExit{ctrl_c_exit_code};
}

namespace {

// The functions other than character output.
[[gnu::noinline]] void serve_other(Machine::Impl& m, dos::Regs& regs) {
    m.set_interrupt_flag(true);  // DOS serves with interrupts on
    switch (DosFunction(regs.ah())) {
    case DosFunction::read_char_echo: {
        // The break is handled before the wait for a key, and may end the program here.
        m.check_break();
        uint8_t c = take_input_char(m);
        m.console_write(c);
        regs.set_al(c);
        break;
    }
    case DosFunction::direct_console:
        if (regs.dl() == direct_input_request) {
            // The zero flag tells no key from an extended one: both give AL = 0, but the flag is
            // set only when nothing waits.
            regs.zero = !input_waiting(m);
            regs.set_al(regs.zero ? 0 : take_input_char(m));
        } else {
            uint8_t c = regs.dl();
            m.console_write(c);
            regs.set_al(c);
        }
        break;
    // Unlike 08h there is no break check first, so this function does not act on a Ctrl-C itself.
    case DosFunction::read_char_raw: regs.set_al(take_input_char(m)); break;
    case DosFunction::read_char:
        m.check_break();
        regs.set_al(take_input_char(m));
        break;
    case DosFunction::write_string: {
        m.check_break();
        const auto* text = static_cast<const uint8_t*>(regs.ptr);
        // The '$' is not written. A null pointer counts as an empty text.
        size_t length = 0;
        while (text && text[length] != string_terminator) ++length;
        m.console_write(text, length);
        regs.set_al(string_terminator);
        break;
    }
    case DosFunction::input_status:
        m.check_break();
        regs.set_al(input_waiting(m) ? 0xFF : 0x00);
        break;
    case DosFunction::set_vector:
        // A null pointer installs iret_isr, so the entry stays callable, and function 35h then
        // returns that handler. AL cannot index past the table's 256 entries.
        m.vectors[regs.al()] = regs.ptr ? reinterpret_cast<dos::Isr>(regs.ptr) : &iret_isr;
        break;
    case DosFunction::get_vector: regs.ptr = reinterpret_cast<void*>(m.vectors[regs.al()]); break;
    case DosFunction::get_date: {
        LocalDateTime now = m.clock->local_time();
        regs.cx = uint16_t(now.year);
        regs.set_dh(uint8_t(now.month));
        regs.set_dl(uint8_t(now.day));
        regs.set_al(uint8_t(now.day_of_week));
        m.status_poll();
        break;
    }
    case DosFunction::get_time: {
        // One reading fills all the fields, so they belong to the same moment. The date is a
        // separate reading, so a date and time fetched around midnight may not match.
        LocalDateTime now = m.clock->local_time();
        regs.set_ch(uint8_t(now.hour));
        regs.set_cl(uint8_t(now.minute));
        regs.set_dh(uint8_t(now.second));
        regs.set_dl(uint8_t(now.hundredths));
        m.status_poll();
        break;
    }
    case DosFunction::get_version:
        regs.ax = dos_version;
        regs.bx = 0;
        break;
    case DosFunction::write_handle: {
        uint16_t done = 0;
        // The handle picks one of three ways: the screen, the auxiliary output text or the file
        // system. The first two take the whole count, while a file may report fewer bytes or an
        // error.
        if (is_console_handle(regs.bx)) {
            m.check_break();
            m.console_write(static_cast<const uint8_t*>(regs.ptr), regs.cx);
            done = regs.cx;
        } else if (regs.bx == uint16_t(dos::stdaux_handle)) {
            m.aux_output.append(static_cast<const char*>(regs.ptr), regs.cx);
            done = regs.cx;
        } else {
            uint16_t error = m.files.write(dos::Handle(regs.bx), regs.ptr, regs.cx, done);
            m.note_activity();
            if (error != dos::dos_ok) {
                regs.carry = true;
                regs.ax = error;
                // Leaves the switch itself, so the success answer below does not overwrite the
                // error code and carry.
                break;
            }
        }
        // The registers are the caller's and may come in with carry set, so success has to clear
        // it.
        regs.carry = false;
        regs.ax = done;
        break;
    }
    // The exception passes out through the interrupt, so the program does not continue after its
    // call.
    case DosFunction::terminate: throw ProgramExit{regs.al()};
    default:
        regs.carry = true;
        regs.ax = dos::dos_invalid_function;
        break;
    }
}

// Character output at an entry point that looks, and with a break to act
// on first.
[[gnu::noinline]] void write_char_after_look(Machine::Impl& m, uint8_t c) {
    m.look_at_entry(false);
    m.check_break();
    m.console_write(c);
}

// dos_isr comes here after finding no look due, so only the break is left to handle before the
// character is written.
[[gnu::noinline]] void write_char_after_break(Machine::Impl& m, uint8_t c) {
    m.check_break_keys();
    m.console_write(c);
}

}  // namespace

// Character output comes a byte at a time, so it is served first, and its
// common way calls nothing. DOS serves with interrupts on; no handler that
// runs meanwhile sees the caller's registers, so AL is set first.
void dos_isr(dos::Regs& regs) {
    Machine::Impl& m = Machine::serving_impl();
    if (DosFunction(regs.ah()) != DosFunction::write_char) {
        serve_other(m, regs);
        return;
    }
    const uint8_t c = regs.dl();
    regs.set_al(c);
    if (!m.enable_unless_look_due()) [[unlikely]] {
        write_char_after_look(m, c);
        return;
    }
    if (m.break_due()) [[unlikely]] {
        write_char_after_break(m, c);
        return;
    }
    m.console_write(c);
}

// Only notes the break. The ^C, the loss of type-ahead and int 23h wait for check_break_keys,
// outside the interrupt that brought the key.
void dos_break_flag_isr(dos::Regs&) { machine().break_pending = true; }

// Carry is the answer that makes check_break_keys end the program, with exit code 0. A handler
// that leaves carry clear lets the interrupted DOS call go on.
void dos_ctrl_c_exit_isr(dos::Regs& regs) { regs.carry = true; }

namespace {

namespace serial_function {
constexpr uint8_t initialise = 0x04;
constexpr uint8_t initialise_extended = 0x1C;
constexpr uint8_t open_socket = 0x80;  // an addition of this PC's FOSSIL driver
}  // namespace serial_function

// The same value FossilDriver::handle gives for initialise, so a program can test both answers
// alike.
constexpr uint16_t fossil_signature = 0x1954;

bool is_initialise(uint8_t function) {
    return function == serial_function::initialise ||
           function == serial_function::initialise_extended;
}

// Function 80h: BX = a socket the program inherited. The driver serves it
// on its first free port: AX = the signature, DX = the port.
void open_socket(Machine::Impl& m, dos::Regs& regs) {
    Line* line = m.wiring->open_socket(regs.bx);
    // The registers stay as they came: AH is still 80h, so AX cannot equal the signature and the
    // caller can tell that it failed.
    if (line == nullptr) {
        m.report_unwired({UnwiredPort::Kind::socket, regs.bx});
        return;
    }
    // Counts up from 0 past the ports that have a line: with 0 and 1 in use it gives 2. It must be
    // asked before the port is added, which makes that number taken.
    const int port = m.fossil_driver().first_free_port();
    m.add_fossil_port(port, line);
    m.look_at_line(line);
    regs.ax = fossil_signature;
    regs.dx = uint16_t(port);
}

}  // namespace

void serial_bios_isr(dos::Regs& regs) {
    Machine::Impl& m = machine();
    m.set_interrupt_flag(true);
    // Without wiring, 80h goes on to the driver or the plain BIOS, and both leave the registers
    // alone for it.
    if (regs.ah() == serial_function::open_socket && m.wiring != nullptr) {
        open_socket(m, regs);
        return;
    }
    // The report does not end the call: the driver or the plain BIOS still gets it and leaves the
    // registers unchanged, so the program finds no signature. DX counts from 0 and the report from
    // 1, so DX = 0 is reported as port 1.
    if (is_initialise(regs.ah()) && !(m.fossil && m.fossil->serves(regs.dx)))
        m.report_unwired({UnwiredPort::Kind::fossil, regs.dx + 1});
    if (m.fossil) {
        m.fossil->handle(regs);
    } else {
        plain_bios_serial(regs);
    }
    m.status_poll();
}

}  // namespace pc

namespace dos {

namespace {

pc::Machine::Impl& machine() { return pc::Machine::current_impl(); }

// Gives the typed file calls one frame: pass the entry point, run the call on the machine's file
// system, note activity, and return the DOS error code unchanged.
template <typename Call>
uint16_t file_call(Call call) {
    pc::Machine::Impl& m = machine();
    m.entry_point();
    uint16_t result = call(m.files);
    m.note_activity();
    return result;
}

}  // namespace

uint16_t open(const char* path, Access access, Share share, Handle& handle) {
    return file_call([&](pc::DosFileSystem& f) { return f.open(path, access, share, handle); });
}

uint16_t create(const char* path, Handle& handle) {
    return file_call([&](pc::DosFileSystem& f) { return f.create(path, handle); });
}

uint16_t create_new(const char* path, Handle& handle) {
    return file_call([&](pc::DosFileSystem& f) { return f.create_new(path, handle); });
}

uint16_t read(Handle handle, void* buffer, uint16_t count, uint16_t& done) {
    return file_call([&](pc::DosFileSystem& f) { return f.read(handle, buffer, count, done); });
}

// Goes through function 40h, not file_call, because that function sorts out the console and
// auxiliary handles before it turns to the file system.
uint16_t write(Handle handle, const void* buffer, uint16_t count, uint16_t& done) {
    Regs regs{};
    regs.set_ah(uint8_t(pc::DosFunction::write_handle));
    regs.bx = uint16_t(handle);
    regs.cx = count;
    // The register record holds a plain pointer; function 40h only reads through it.
    regs.ptr = const_cast<void*>(buffer);
    int86(pc::vector_number::dos, regs);
    // With carry set AX is an error code, not a count. 512 bytes written give done = 512 and
    // dos_ok; an error 5 gives done = 0 and returns 5.
    done = regs.carry ? 0 : regs.ax;
    return regs.carry ? regs.ax : uint16_t(dos_ok);
}

uint16_t seek(Handle handle, int32_t offset, SeekFrom from, uint32_t& position) {
    return file_call([&](pc::DosFileSystem& f) { return f.seek(handle, offset, from, position); });
}

uint16_t commit(Handle handle) {
    return file_call([&](pc::DosFileSystem& f) { return f.commit(handle); });
}

uint16_t close(Handle handle) {
    return file_call([&](pc::DosFileSystem& f) { return f.close(handle); });
}

uint16_t remove(const char* path) {
    return file_call([&](pc::DosFileSystem& f) { return f.remove(path); });
}

uint16_t rename(const char* from, const char* to) {
    return file_call([&](pc::DosFileSystem& f) { return f.rename(from, to); });
}

uint16_t lock(Handle handle, uint32_t offset, uint32_t length) {
    return file_call([&](pc::DosFileSystem& f) { return f.lock(handle, offset, length); });
}

uint16_t unlock(Handle handle, uint32_t offset, uint32_t length) {
    return file_call([&](pc::DosFileSystem& f) { return f.unlock(handle, offset, length); });
}

uint16_t file_version(Handle handle, FileVersion& version) {
    return file_call([&](pc::DosFileSystem& f) { return f.file_version(handle, version); });
}

// Inode numbers are unique only within a device, so both are needed to name the file; size and
// modification time then show a change in it. A change that leaves both of these as they were is
// not noticed.
bool same_version(const FileVersion& a, const FileVersion& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified_ns == b.modified_ns;
}

Date get_date() {
    Regs regs{};
    regs.set_ah(uint8_t(pc::DosFunction::get_date));
    int86(pc::vector_number::dos, regs);
    // The order follows the registers function 2Ah fills: year, month, day, day of week.
    return Date{regs.cx, regs.dh(), regs.dl(), regs.al()};
}

Time get_time() {
    Regs regs{};
    regs.set_ah(uint8_t(pc::DosFunction::get_time));
    int86(pc::vector_number::dos, regs);
    return Time{regs.ch(), regs.cl(), regs.dh(), regs.dl()};
}

// The name is put in capitals before the lookup, ASCII letters only, so "path" finds "PATH" and a
// variable stored in lower case is not found. The result points into the machine's own
// environment, so it lasts only while that entry is unchanged.
const char* getenv(const char* name) {
    if (!name) return nullptr;
    std::string key;
    for (const char* c = name; *c; ++c) key += char(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    auto& environment = machine().environment;
    auto found = environment.find(key);
    return found == environment.end() ? nullptr : found->second.c_str();
}

EndRequest end_request() { return machine().end_request; }

int exec(const char* program, const char* arguments, uint16_t& error) {
    pc::Machine::Impl& m = machine();
    m.entry_point();
    if (!program || !*program) {
        error = dos_file_not_found;
        return -1;
    }
    // A name with a drive letter is a DOS path on a mapped drive; anything
    // else names a host program.
    std::string host_program = program;
    // The name is known not to be empty here, so reading its second character is within the
    // string.
    if (program[0] != '\0' && program[1] == ':') {
        host_program = m.files.resolve(program);
        // An empty result means a folder on the way is missing. A missing file in an existing
        // folder still gives a path, and run_host_program has to deal with it.
        if (host_program.empty()) {
            error = dos_path_not_found;
            return -1;
        }
    }
    // What the program sent before the exec goes out now: the machine stands
    // still while the child runs.
    m.send_held_output();
    m.service_now(m.clock->now());
    int code =
        pc::run_host_program(host_program.c_str(), arguments ? arguments : "", m.exec_hooks, error);
    m.note_activity();
    // The clock is read again, so the machine catches up with the time the child took before the
    // program goes on.
    m.service_now(m.clock->now());
    m.entry_point();
    return code;
}

}  // namespace dos
