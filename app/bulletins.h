// The two bulletins written when a caller quits: a plain table and an ANSI colour table.
#pragma once

// Writes the plain bulletin to bulletin_path and the ANSI one to
// graphic_bulletin_path, each replaced whole or not at all; a failure is
// shown on the screen and the other file is still written.
void write_bulletins();
