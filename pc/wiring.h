// What the host tells the PC about its wiring while a program runs.
//
// A PC cannot tell an unplugged cable from a caller who has not dialled in;
// the host knows which ports it attached a line to, so it is asked when a
// program opens a port that has none, and may end the program there.
#pragma once

#include "pc/line.h"

namespace pc {

// A port a program opened with nothing attached to it.
struct UnwiredPort {
    enum class Kind {
        com,     // number: 1-4
        fossil,  // number: the FOSSIL port counted from 1, as PORT:F:n names it
        socket,  // number: the handle the program named
    };
    Kind kind = Kind::com;
    int number = 0;
};

class Wiring {
  public:
    virtual ~Wiring() = default;
    // A line for the connected socket that the program's parent handed over
    // as descriptor `handle`; nullptr when it is not one. Owned by the host.
    virtual Line* open_socket(int handle) = 0;
    // Returns the exit code that ends the program, or 0 to let it go on as a
    // PC with nothing plugged in would.
    virtual int unwired(const UnwiredPort& port) = 0;
};

}  // namespace pc
