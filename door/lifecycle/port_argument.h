// How the door reaches the caller: local mode, a FOSSIL port or a UART by PORT:AAAA:X.
#pragma once

// True when connect_speed holds an upper-case "L" (a local call).
bool is_local_call();

// True when `argument` is taken as a port specification: "PORT" stands
// in its first 15 characters, in any case. Any other argument is ignored.
bool names_a_port(const char* argument);

// Reads a port specification "PORT:AAAA:X" or "PORT:F:n" from `argument`.
// Returns 0 (none, or read), 7 (malformed) or 8 (no FOSSIL driver).
int parse_port_spec(const char* argument);
