// Program entry of the Pest List Door: configuration, door start, title, command loop.
#pragma once

// The door program's main: argv[1] is the configuration file, argv[2] (only
// when exactly two arguments are given) the port specification. The
// environment variable drop_file_variable, when set, names the drop file
// (a DOS path of any length) in place of the configuration's
// drop_file_path. Returns the exit code; a run that ends through dos::exit
// never returns here.
int pest_main(int argc, char** argv);

// Set by the Linux side to the drop file that the board named on the
// command line; no setting of the board's own (those are refused).
constexpr const char* drop_file_variable = "PEST_DROP_FILE";

// The exit code of a configuration file that cannot be opened, is empty or
// is shorter than its record; the message says which.
constexpr int configuration_exit_code = 3;
// The exit code of a local call when nothing shows the PC's screen.
constexpr int no_screen_exit_code = 6;
