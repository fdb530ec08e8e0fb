// The PC's serial port layout: which UARTs would share their ports.
#include "pc/serial_ports.h"

#include <cstdio>

namespace pc {

namespace {

std::string hex_address(uint16_t base) {
    char text[8];
    std::snprintf(text, sizeof text, "%Xh", unsigned(base));
    return text;
}

}  // namespace

std::string uart_overlap(uint16_t base, std::span<const PlacedUart> placed) {
    for (const PlacedUart& other : placed) {
        if (!uart_ports_overlap(base, other.base)) continue;
        if (other.com_number != 0)
            return "shares its ports with COM" + std::to_string(other.com_number) + " (" +
                   hex_address(other.base) + ")";
        return "shares its ports with the UART at " + hex_address(other.base);
    }
    return {};
}

}  // namespace pc
