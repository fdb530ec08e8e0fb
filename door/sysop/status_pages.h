// The pages of the status line, each drawn while the window spans the whole screen.
#pragma once

#include <cstdint>

void draw_node_field();
void draw_caller_page();
void draw_help_page();
void draw_port_page();
void draw_blank_page();
void draw_flag_toggle();
