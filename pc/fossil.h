// A resident FOSSIL driver on int 14h, each port backed by a Line.
#pragma once

#include <optional>

#include "pc/clock.h"
#include "pc/line.h"
#include "pc/regs.h"

namespace pc {

class FossilDriver {
public:
    FossilDriver();
    ~FossilDriver();
    FossilDriver(const FossilDriver&) = delete;
    FossilDriver& operator=(const FossilDriver&) = delete;

    void add_port(int port, Line* line);  // port 0 = COM1
    // Serves one int 14h call (AH = function, DX = port).
    void handle(dos::Regs& regs);
    void service(Nanos now);
    std::optional<Nanos> next_event(Nanos now);

private:
    struct State;
    State* state_;
};

// int 14h as a plain BIOS answers it when no FOSSIL is resident.
void plain_bios_serial(dos::Regs& regs);

}  // namespace pc
