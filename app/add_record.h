// The Add screen: a new record typed into the first free slot of the list.
#pragma once

// Shows the form, takes the fields, asks to save (and again for each record
// of the same name) and rewrites pest.dat. The list must not be full.
void add_record();
