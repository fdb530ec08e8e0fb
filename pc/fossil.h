// A resident FOSSIL driver on int 14h, each port backed by a Line.
//
// Each port keeps a transmit buffer that the driver empties into its line as
// the line takes bytes, and reads ahead one byte for the peek call. The calls
// that wait (transmit and receive with wait, flush) wait through the hook set
// with set_wait and give up when the carrier is gone, when the line has made
// no progress for 30 seconds, or when no hook is set.
#pragma once

#include <functional>
#include <memory>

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
    bool serves(int port) const;
    int first_free_port() const;
    // The machine's idle wait: returns after the next event of the machine
    // (on a virtual clock, time moves on).
    void set_wait(std::function<void()> wait);
    // Serves one int 14h call (AH = function, DX = port).
    void handle(dos::Regs& regs);
    // Moves bytes between the ports' buffers and their lines. The lines' own
    // host I/O and next events are the machine's business, as Waitables.
    void update(Nanos now);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// int 14h as a plain BIOS answers it when no FOSSIL is resident.
void plain_bios_serial(dos::Regs& regs);

}  // namespace pc
