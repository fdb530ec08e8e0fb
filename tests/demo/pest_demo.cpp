// The pest-demo executable: the PC's demo program on a PC wired to Linux,
// with a key monitor that shows each BIOS key code the program reads.
#include <cstdint>
#include <cstdio>

#include "host/run_machine.h"
#include "pc/dos.h"
#include "tests/demo/demo_program.h"

namespace {

constexpr uint8_t keyboard_vector = 0x16;
constexpr uint8_t video_vector = 0x10;

namespace keyboard_function {
constexpr uint8_t read = 0x00;
constexpr uint8_t read_extended = 0x10;
}  // namespace keyboard_function

namespace video_function {
constexpr uint8_t set_cursor = 0x02;
constexpr uint8_t get_cursor = 0x03;
constexpr uint8_t write_character = 0x09;
}  // namespace video_function

constexpr uint8_t monitor_row = 24;  // 0-based: the bottom row
constexpr uint8_t monitor_attribute = 0x70;

struct KeyMonitor {
    dos::Isr old_keyboard;
};

PROGRAM_DATA constinit KeyMonitor monitor{};

void video(uint8_t function, uint8_t al, uint16_t bx, uint16_t cx, uint16_t dx,
           dos::Regs* out = nullptr) {
    dos::Regs regs{};
    regs.set_ah(function);
    regs.set_al(al);
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = dx;
    dos::int86(video_vector, regs);
    if (out) *out = regs;
}

// "Key XXXX" on the bottom row, the cursor left where it was.
void show_key(uint16_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "Key %04X", unsigned(code));
    dos::Regs cursor{};
    video(video_function::get_cursor, 0, 0, 0, 0, &cursor);
    for (int column = 0; text[column] != '\0'; ++column) {
        video(video_function::set_cursor, 0, 0, 0, uint16_t(monitor_row << 8 | column));
        video(video_function::write_character, uint8_t(text[column]), monitor_attribute, 1, 0);
    }
    video(video_function::set_cursor, 0, 0, 0, cursor.dx);
}

void keyboard_monitor(dos::Regs& regs) {
    uint8_t function = regs.ah();
    monitor.old_keyboard(regs);
    if (function == keyboard_function::read || function == keyboard_function::read_extended)
        show_key(regs.ax);
}

void remove_monitor() { dos::setvect(keyboard_vector, monitor.old_keyboard); }

int demo_with_key_monitor(int argc, char** argv) {
    monitor.old_keyboard = dos::getvect(keyboard_vector);
    dos::setvect(keyboard_vector, &keyboard_monitor);
    dos::atexit(&remove_monitor);
    return demo::demo_main(argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return host::run_on_host(demo_with_key_monitor, argc, argv); }
