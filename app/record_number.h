// Reading a record number typed by the caller.
#pragma once

// Leading blanks and a sign, then digits up to the first other character; no
// digits gives 0. Numbers too large for 16 bits read as 32767 (or -32768),
// which no record has.
int read_record_number(const char* line);
