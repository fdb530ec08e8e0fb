// The sysop's status line on rows 24 and 25 of the local screen, and its pages.
#pragma once

#include <cstdint>

#include "door/bios_video.h"

// Values of door_state.status_page. Requests 5 and 6 are turned back into
// the caller page by status_draw.
enum StatusPage : uint16_t {
    status_page_caller = 1,
    status_page_help = 2,
    status_page_port = 3,
    status_page_flag_toggle = 5,
    status_page_blank = 6,
};

// Which letter a flag toggle sets; the letters come from "NX " by this index.
enum FlagRequest : uint16_t {
    flag_request_next = 0,  // N
    flag_request_dos = 1,   // X
    flag_request_none = 2,
};

// PC text attributes of the status rows.
namespace status_attr {
constexpr uint8_t row = text_attribute(attribute_color::black, attribute_color::light_grey);
constexpr uint8_t node = text_attribute(attribute_color::light_cyan, attribute_color::black);
constexpr uint8_t highlight = row | attribute_blink;
}  // namespace status_attr

constexpr int status_first_row = 24;
constexpr int status_second_row = 25;
constexpr int status_flag_column = 74;
constexpr int status_line_size = 81;
// Offset in pcboard_record of PCBoard's sysop flag (N = sysop next, X = exit to DOS).
constexpr int pcboard_sysop_flag_offset = 8;

struct StatusLine {
    uint16_t flag_request = flag_request_none;
    char first_line[status_line_size] = {};
    char second_line[status_line_size] = {};
};

extern StatusLine status_line;

// The door's name, drawn right-aligned on the caller page; the application
// may point it at its own name text before door_init.
extern const char* door_name;

// Draws the page that door_state.status_page selects.
void status_draw();
// Draws the caller page unless a drawing runs or the local display is off;
// always clears status_refresh.
void status_line_refresh();
// Blanks both rows, keeping status_page.
void status_clear();
// Alt-H: help page, port page and caller page in turn.
void status_next_page();
// Alt-N (flag_request_next) or Alt-X (flag_request_dos): the PCBoard sysop
// flag on or off.
void status_flag_key(uint16_t letter);
