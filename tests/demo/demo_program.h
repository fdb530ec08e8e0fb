// A small DOS program that exercises the emulated PC the way the door does.
//
// It hooks the user timer tick, drives COM1 through the UART's registers with
// its own interrupt handler, writes through the video BIOS and DOS, and
// echoes what the caller types until the caller sends 'Q' or the local user
// presses Esc. Its exit code is the number of bytes it echoed (at most 255).
#pragma once

namespace demo {

int demo_main(int argc, char** argv);

// The banner the demo writes on row 1 through int 10h, and the line it
// writes through DOS below it.
inline constexpr char banner[] = "PC demo";
inline constexpr char ready_text[] = "Echoing COM1. Esc or Q ends.\r\n";

}  // namespace demo
