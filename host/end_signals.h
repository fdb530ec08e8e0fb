// SIGTERM and SIGHUP as the end of a visit: the board shutting down, or the
// caller's session (a terminal, a telnet server's connection) closed around
// the door.
#pragma once

#include "pc/machine.h"
#include "pc/waitable.h"

namespace host {

// While it lives, SIGTERM and SIGHUP do not end the process: their handler
// notes the signal and wakes the machine's wait through a pipe, and the
// machine then asks the program to end (dos::end_request), which the door
// takes as a lost carrier. The same signal a second time does what it did
// before, for a program that does not end. A signal that the process was
// started with ignored (nohup) stays ignored. The handlers before it come
// back at its end.
class EndSignals final : public pc::Waitable {
  public:
    explicit EndSignals(pc::Machine& machine);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    void service() override;
    int wait_handle() const override;

  private:
    pc::Machine& machine_;
};

}  // namespace host
