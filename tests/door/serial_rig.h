// A scripted caller on COM1 (or a FOSSIL port) of a virtual PC, for the serial side's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "door/serial/serial.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/memory_line.h"
#include "tests/support/start_date.h"

namespace serial_test {

// A test that hangs ends with this exit code instead.
constexpr int hung = 0x7E;

struct SerialRig {
    explicit SerialRig(pc::UartKind kind = pc::UartKind::ns16550a) {
        machine.attach_com(1, &caller, kind);
        machine.set_virtual_time_limit(limit);
    }
    // No UART: the caller sits behind a FOSSIL driver's port 0.
    struct Fossil {};
    explicit SerialRig(Fossil) {
        machine.install_fossil(0, &caller);
        machine.set_virtual_time_limit(limit);
    }

    int run(const std::function<int()>& body) { return machine.run_program(body); }
    double seconds() const { return double(clock.now()) / double(pc::nanos_per_second); }

    static constexpr pc::Nanos limit = 2 * 3600 * pc::nanos_per_second;
    pc::VirtualClock clock{pest_test::default_start};
    pc::Machine machine{pc::MachineConfig{&clock}};
    pest_test::MemoryLine caller{&clock};
};

// Inside a program: waits on the virtual clock, in 1 ms steps, until `done`
// holds or `limit_ms` have passed; says whether it held.
inline bool wait_until(const std::function<bool()>& done, unsigned limit_ms) {
    for (unsigned waited = 0; !done(); ++waited) {
        if (waited >= limit_ms) return false;
        dos::delay(1);
    }
    return true;
}

// Inside a program: a visit that started now with hours to go, so the
// time check in every key poll lets it run.
inline void begin_visit() {
    clock_time_text(door_state.start_time);
    door_state.minutes_left_at_start = 600;
}

// Inside a program: the door on COM1 as door_init leaves it.
inline void open_com1() {
    begin_visit();
    door_state.port_number = 1;
    serial_open(1);
}

// Everything that has arrived from the caller, read through the ring.
inline std::string read_all() {
    std::string got;
    while (serial_byte_waiting() != 0) got += char(serial_get_byte());
    return got;
}

// Inside a program: polls the caller's bytes every millisecond for `ms`, as
// the door's key loop does.
inline std::string read_for(unsigned ms) {
    std::string got;
    for (unsigned waited = 0; waited < ms; ++waited) {
        got += read_all();
        dos::delay(1);
    }
    return got + read_all();
}

}  // namespace serial_test
