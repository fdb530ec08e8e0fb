// Program entry of the Pest List Door: configuration, door start, title, command loop.
#pragma once

// The door program's main: argv[1] is the configuration file, argv[2] (only
// when exactly two arguments are given) the port specification. Returns the
// exit code; a run that ends through dos::exit never returns here.
int pest_main(int argc, char** argv);
