// The PC's serial port layout: COM1-COM4's addresses and IRQs, the eight I/O
// ports a UART answers at, and which UARTs would share them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace pc {

struct ComPort {
    uint16_t base;
    int irq;
};

constexpr int com_port_count = 4;
// COM1-COM4 (COM1 first) at the addresses and IRQs a PC's BIOS gives them.
constexpr std::array<ComPort, com_port_count> com_ports{{
    {0x3F8, 4},
    {0x2F8, 3},
    {0x3E8, 4},
    {0x2E8, 3},
}};

// A UART answers at its base and the seven ports above it.
constexpr uint16_t uart_port_count = 8;

constexpr bool uart_ports_overlap(uint16_t a, uint16_t b) {
    return (a > b ? a - b : b - a) < uart_port_count;
}

// A UART in place, as a refusal names it.
struct PlacedUart {
    uint16_t base;
    int com_number = 0;  // 1-4 for a COM port, 0 for another UART
};

// Why a UART at `base` cannot join `placed`: "shares its ports with COM1
// (3F8h)", or "... with the UART at 2A0h"; empty when its ports are free. Two
// UARTs on the same ports would leave it to chance which one a program drives.
std::string uart_overlap(uint16_t base, std::span<const PlacedUart> placed);

}  // namespace pc
