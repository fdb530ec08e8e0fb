// The title screen that greets the caller and the closing screen that ends the run.
#pragma once

extern const char* const door_version;
extern const char* const door_release_date;

// Draws the title, loads the list, waits for a key.
void show_title_screen();
// Thanks the caller, names the board, ends the door run and the program.
[[noreturn]] void show_closing_screen();
