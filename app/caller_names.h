// Who the caller is: his name from the drop file against the configuration's names and the records' owners.
#pragma once

// Whether the caller's name is `name` (a field of `width` bytes): the whole
// name, letters in either case. An empty name, and a drop-file name that
// did not fit its field or held a NUL, match nobody.
bool caller_named(const char* name, int width);

// The caller named as the configuration's sysop_name, or "SYSOP " (as a
// DORINFO file gives the first name SYSOP alone): he may change and delete
// every record.
bool caller_is_sysop();
