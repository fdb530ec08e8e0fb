// The pestdoor executable: the Pest List Door on a PC wired to Linux.
#include "app/pest_main.h"
#include "host/run_machine.h"

int main(int argc, char** argv) { return host::run_on_host(pest_main, argc, argv); }
