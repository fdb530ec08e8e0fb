// Program entry of the Pest List Door: configuration, door start, title, command loop.
#include "app/pest_main.h"

int pest_main(int argc, char** argv)
{
    (void)argv;
    return argc < 2 ? 0 : 1;
}
