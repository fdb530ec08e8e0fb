// The main menu and the command loop that runs the door until the caller leaves.
#pragma once

void show_main_menu();
// Runs commands until door_abort is found at the top of a pass. A run cut
// off at the prompt, and a quit, end the program from inside.
void command_loop();
