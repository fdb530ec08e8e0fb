// DORINFOx.DEF, CALLINFO.BBS, DOOR.SYS, DOOR32.SYS and GENERIC.SYS: drop files of one value a line.
#pragma once

#include <cstdint>

#include "door/door_state.h"

constexpr uint16_t line_drop_file_max = drop_file_buffer_size - 1;  // bytes read at most

// Reads the drop file at `path` into door_state by the table of `kind`.
// Returns 0, 1 (cannot be opened), 2 (cannot be read, or empty) or 9.
int read_line_drop_file(const char* path, DropFileKind kind);

// Ends lines in place: each CR LF (or Ctrl-Z LF) becomes one NUL, and so
// does an LF alone in a text that holds no CR at all; in one that does, a
// lone LF stays in its line. A CR or Ctrl-Z as the very last byte is
// dropped. Returns the number of line ends.
// The text shrinks; `length` is updated to what remains.
uint16_t split_lines(char* text, uint16_t& length);
