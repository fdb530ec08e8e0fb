// The ANSI console driver. For now every byte goes to the teletype; the
// escape parser and its interpreter replace this.
#include "pc/ansi_console.h"

#include "pc/dos.h"

namespace pc {

namespace {
constexpr uint8_t video_interrupt = 0x10;
constexpr uint8_t teletype_output = 0x0E;
}  // namespace

struct AnsiConsole::State {};

AnsiConsole::AnsiConsole() : state_(new State) {}
AnsiConsole::~AnsiConsole() { delete state_; }

void AnsiConsole::put(uint8_t byte)
{
    dos::Regs regs{};
    regs.set_ah(teletype_output);
    regs.set_al(byte);
    dos::int86(video_interrupt, regs);
}

void AnsiConsole::reset() {}

}  // namespace pc
