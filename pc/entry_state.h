// What every entry point of a running program reaches first: the CPU's
// interrupt flag, the PIC's latched requests, the countdown to the next look
// at the machine, the vector table and the UART reached last. It is a record of its own, the machine's first part,
// so that pc/dos.h's CLI, STI and INT are inline in the program: a driver
// passes them for every byte it sends.
#pragma once

#include <array>

#include "pc/pic.h"
#include "pc/regs.h"

namespace pc {

class Uart;
struct UartSlot;

struct EntryState {
    bool interrupt_flag = true;
    // Entry points to go before one looks at the machine, 1 when the next one
    // must: a UART's IRQ output changed, the PIC or the timer was written,
    // interrupts came on with a request latched, or a tick is due by the time
    // last read. Otherwise the count runs to the next read of the real clock,
    // so an entry point is one decrement; on the virtual clock, whose time may
    // move between any two entry points, every one looks.
    unsigned looks_in = 1;
    Pic pic;
    std::array<dos::Isr, 256> vectors{};
    // The slot a port access found last, its UART and its base (one that no
    // port falls in while there is none): a driver talks to one UART at a
    // time, so a port access asks it first.
    static constexpr uint32_t no_uart_base = 0x10000;
    UartSlot* last_uart = nullptr;
    Uart* last_chip = nullptr;
    uint32_t last_uart_base = no_uart_base;
};

// Stands for the machine while none runs a program: its first entry point
// looks, and the look finds no machine and says so; no port is a UART's.
// So the inline entry points need no test of their own.
inline constinit EntryState no_machine_entry{};

// The entry state of the machine running the current program (see
// pc/machine.h), kept with it.
inline constinit EntryState* running_entry_state = &no_machine_entry;

[[noreturn]] void no_machine_running();

inline EntryState& running_entry() { return *running_entry_state; }

}  // namespace pc
