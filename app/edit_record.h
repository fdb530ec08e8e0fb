// The Edit screen: one record of the list changed field by field.
#pragma once

// Asks for record numbers and edits them until the caller answers Q.
void edit_record();
// Changes record n (1-based, one the caller may change) until Q and the save question.
void edit_record_fields(int n);
// True when the caller is the sysop (caller_is_sysop) or entered record n (1-based).
bool may_change_record(int n);
