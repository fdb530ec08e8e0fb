// Something the machine waits on at its idle waits: a host descriptor to
// poll, host I/O to do after the wait, or a time at which it next changes;
// and WaitableLine, a line that is one.
//
// Lines that need waiting implement this beside Line (the machine finds it on
// the lines it is wired to); others, such as the sysop's terminal, are added
// with Machine::add_waitable. The machine keeps one list of them.
#pragma once

#include <optional>

#include "pc/clock.h"
#include "pc/line.h"

namespace pc {

class Waitable {
  public:
    virtual ~Waitable() = default;

    // Host I/O happens here, not in a line's read and write, so output is
    // gathered into few system calls. The machine calls it after each wait
    // and at each tick: for a waitable with a wait handle only when the
    // handle has reported something (input, room asked for with wants_room,
    // a hang-up), for one without every time.
    virtual void service() {}

    // Called just before the machine waits: output that must not wait for
    // the wake goes out here. The sysop's screen is drawn here, so that the
    // echo of a key shows while the machine sleeps on through ticks.
    virtual void before_wait() {}

    // A host descriptor that becomes readable when input arrives (-1: none),
    // and whether to wait for room to send what has been gathered. Both are
    // asked before each poll.
    virtual int wait_handle() const { return -1; }
    virtual bool wants_room() const { return false; }

    // For what runs on the machine's clock: the time at which something will
    // next change (a byte arrives, room appears, carrier drops).
    virtual std::optional<Nanos> next_event(Nanos now) {
        (void)now;
        return std::nullopt;
    }

    // True when everything the far end has sent so far has been read from
    // the host and taken from the line: no byte is on its way, so a receiver
    // waiting for more before it speaks up need not wait. A line that cannot
    // tell says false.
    virtual bool input_drained() const { return false; }

    // True when what is written to the line leaves the host only at
    // service(): a transmitter may then hold bytes until the machine's next
    // wait or tick and hand them over together, and the far end gets them
    // no later than it would have. A property of the line's kind: a UART
    // asks it once, when it is wired to the line.
    virtual bool sends_when_serviced() const { return false; }
};

// A line that needs waiting, as one type for those who hold one: the host's
// lines and the layers over them, the tests' scripted caller.
class WaitableLine : public Line, public Waitable {};

}  // namespace pc
