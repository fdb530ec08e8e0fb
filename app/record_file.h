// pest.dat: the list as whole 426-byte records, loaded at start and rewritten after each change.
#pragma once

// Fills app_state.records from pest.dat; a missing file is an empty list.
void load_records();

// Rewrites pest.dat from the records in use. The new list is written beside
// the old file and renamed over it, so a failure leaves the old file whole;
// it then shows the error text, pauses and returns false.
bool save_records();
