// The program loader: a fresh program image for each run, exit handlers, exit code.
#include <vector>

#include "pc/dos.h"
#include "pc/machine_impl.h"

// Bounds of the program_data section, provided by the linker; weak so that a
// build without any program data still links.
extern "C" {
extern char __start_program_data[] __attribute__((weak));
extern char __stop_program_data[] __attribute__((weak));
}

namespace pc {

namespace {

constexpr int exit_code_mask = 0xFF;  // DOS keeps AL only

// Plain byte copies: in the sanitizer build the section holds poisoned red
// zones between globals, which a checked copy would refuse to touch. The
// copy is unchecked, and volatile so that no optimiser turns the loop into a
// call of memcpy, which the sanitizer checks. The red zones' own bytes are
// never used, so carrying them over is harmless; their poison lives in
// shadow memory, which the copy leaves alone.
__attribute__((no_sanitize("address"))) void copy_bytes(char* to, const char* from, size_t count) {
    volatile char* out = to;
    const volatile char* in = from;
    for (size_t i = 0; i < count; ++i) out[i] = in[i];
}

size_t program_data_size() {
    if (!__start_program_data || !__stop_program_data) return 0;
    return size_t(__stop_program_data - __start_program_data);
}

// The program's data as loaded from disk. Program data is constant-
// initialised, so it is still as loaded when static construction runs; a
// test that changes it before its first run cannot change what later runs see.
struct ProgramImage {
    std::vector<char> bytes;
    ProgramImage() : bytes(program_data_size()) {
        copy_bytes(bytes.data(), __start_program_data, bytes.size());
    }
};

void load_program_data() {
    static ProgramImage image;
    copy_bytes(__start_program_data, image.bytes.data(), image.bytes.size());
}

// Taken before main, whoever runs first.
[[maybe_unused]] const bool image_taken_at_start = (load_program_data(), true);

}  // namespace

int Machine::Impl::run(const std::function<int()>& body) {
    load_program_data();
    // The parts of the machine that belong to the program, as at load.
    std::vector<void (*)()> outer_handlers;
    outer_handlers.swap(exit_handlers);
    bool outer_running = program_running;
    program_running = true;
    dos::Isr saved_22 = vectors[vector_number::terminate_address];
    dos::Isr saved_23 = vectors[vector_number::ctrl_c];
    dos::Isr saved_24 = vectors[vector_number::critical_error];
    interrupt_flag = true;
    ask_look();
    ansi.reset();
    pending_scan_code = 0;

    int code = 0;
    try {
        code = body();
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    // Exit handlers run last registered first; one that exits sets the code
    // and the rest still run.
    while (!exit_handlers.empty()) {
        void (*handler)() = exit_handlers.back();
        exit_handlers.pop_back();
        try {
            handler();
        } catch (const ProgramExit& exit) {
            code = exit.code;
        }
    }
    // What the transmitters still hold reaches the lines before the program is gone.
    catch_up_transmitters();
    files.close_all();
    vectors[vector_number::terminate_address] = saved_22;
    vectors[vector_number::ctrl_c] = saved_23;
    vectors[vector_number::critical_error] = saved_24;
    interrupt_flag = true;
    ask_look();
    program_running = outer_running;
    exit_handlers.swap(outer_handlers);
    return code & exit_code_mask;
}

}  // namespace pc

namespace dos {

int atexit(void (*handler)()) {
    auto& handlers = pc::Machine::current_impl().exit_handlers;
    if (!handler || handlers.size() >= pc::Machine::Impl::max_exit_handlers) return -1;
    handlers.push_back(handler);
    return 0;
}

void exit(int code) {
    Regs regs{};
    regs.set_ah(0x4C);
    regs.set_al(uint8_t(code));
    int86(pc::vector_number::dos, regs);
    throw pc::ProgramExit{code};  // a DOS hook that swallowed 4Ch does not keep the program alive
}

}  // namespace dos
