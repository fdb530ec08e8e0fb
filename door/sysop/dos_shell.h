// The sysop's DOS shell: the command interpreter runs while the caller waits.
#pragma once

#include <cstdint>

// What shell_prepare hands on to the shell and to shell_restore.
struct ShellPrepared {
    const char* comspec;   // nullptr when COMSPEC is not set
    uint16_t saved_color;  // the colour before the shell
};

// F5: tells the caller, runs COMSPEC and waits for it, then takes the
// screen back.
void sysop_shell();
// Suspends the clock tick, gives the shell the whole screen, saves the colour
// and looks up COMSPEC.
ShellPrepared shell_prepare();
// Puts the colour back, resets the UART, resumes the clock tick and draws
// the status line again.
void shell_restore(uint16_t saved_color);
