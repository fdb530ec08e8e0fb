// The escape sequences that a caller's terminal sends for cursor and function keys, swallowed whole.
#pragma once

#include <cstdint>

// Whether the caller's byte `b` belongs to such a sequence (ESC [ ... final,
// ESC O x, ESC [ [ x, ESC [ n ~), and so gives no key. An ESC whose next
// byte is read more than 150 ms after it was a lone ESC: it is dropped alone
// and that byte counts as typed. A sequence longer than any key sends ends
// after its bound. The time is that of reading, so bytes typed while the door
// was busy count as following each other.
bool caller_sequence_byte(uint8_t b);
