// The three ways to look at the list: a record per screen, the condensed table, one record by number.
#pragma once

void view_all_records();
// True when the caller answered stop at a More prompt: the caller goes to
// the main menu.
bool view_condensed_list();
void view_single_record();
