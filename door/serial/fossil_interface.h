// The serial side through a resident FOSSIL driver on int 14h.
#pragma once

#include <cstdint>

// Function numbers (AH); the port goes in DX.
namespace fossil_function {
constexpr uint8_t transmit = 0x01;  // transmit with wait
constexpr uint8_t receive = 0x02;   // receive with wait
constexpr uint8_t status = 0x03;    // AH line status, AL modem status
constexpr uint8_t initialise = 0x04;
constexpr uint8_t deinitialise = 0x05;
constexpr uint8_t set_dtr = 0x06;       // AL 0 lowers, 1 raises
constexpr uint8_t flush_output = 0x08;  // waits until all is sent
constexpr uint8_t purge_output = 0x09;  // drops what waits to be sent
constexpr uint8_t peek = 0x0C;          // FFFFh when nothing waits
constexpr uint8_t initialise_extended = 0x1C;
// This PC's driver: BX = a socket the door inherited; answers AX = the
// signature and DX = the port that now serves it. 80h and up are the
// functions FOSSIL leaves to additions.
constexpr uint8_t open_socket = 0x80;
}  // namespace fossil_function

constexpr uint8_t fossil_interrupt = 0x14;
constexpr uint16_t fossil_signature = 0x1954;
constexpr uint16_t fossil_nothing_waiting = 0xFFFF;
// Line status (AH of function 03h): the driver's output buffer has room.
constexpr uint8_t fossil_output_room = 0x20;
// Modem status (AL of function 03h), the bits of the UART's MSR.
constexpr uint8_t fossil_carrier_detect = 0x80;

// Initialises FOSSIL port n - 1 (n = 1 for the first). 0 on success; 1 when
// no driver answers (door_init then fails with code 8).
uint16_t fossil_init(uint16_t n);

// Has the driver serve the inherited socket `handle` on a port of its own
// and initialises that port. 0 on success; 1 when no driver takes it. A
// socket without carrier (its far end gone) ends the run as the UART's
// open does: door_abort and carrier_lost set, the port left inactive.
uint16_t fossil_open_socket(uint16_t handle);

// The FOSSIL side of the serial operations of serial.h.
void fossil_close();
// Waits, with interrupts running, while the driver has no room, and gives
// up when door_abort is set or the carrier is lost.
void fossil_send_byte(uint8_t c);
bool fossil_output_has_room();
uint16_t fossil_byte_waiting();
uint16_t fossil_get_byte();
uint8_t fossil_read_modem_status();  // AL of function 03h
uint16_t fossil_carrier();
void fossil_set_dtr(bool on);
void fossil_send_now(uint8_t c);
// What waits in the driver's output buffer dropped, unsent.
void fossil_purge_output();
