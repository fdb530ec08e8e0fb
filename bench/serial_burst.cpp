// Screens of output through the door's UART driver on the emulated 16550A and 8250, against a plain copy.
//
// Each byte goes into the transmit queue and out through uart_isr and the
// UART to an in-memory line that takes everything at once; the figure to
// look at is the time per 2000-byte screen, beside the baseline's.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "door/serial/serial.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/memory_line.h"
#include "tests/support/start_date.h"

namespace {

constexpr int screens = 500;
constexpr size_t screen_bytes = 2000;

double wall_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const std::string& screen() {
    static const std::string text = [] {
        std::string s;
        while (s.size() < screen_bytes) s += "\x1b[1;33mThe Pest List\x1b[0m  record 12 of 100\r\n";
        s.resize(screen_bytes);
        return s;
    }();
    return text;
}

double copying_baseline() {
    std::string line;
    double start = wall_seconds();
    for (int i = 0; i < screens; ++i) line += screen();
    double took = wall_seconds() - start;
    if (line.size() != screens * screen_bytes) std::printf("  baseline lost bytes\n");
    return took;
}

double through_the_driver(pc::UartKind kind) {
    pc::VirtualClock clock(pest_test::default_start);
    pc::Machine machine({&clock});
    pest_test::MemoryLine caller(&clock);
    machine.attach_com(1, &caller, kind);
    double took = 0;
    machine.run_program([&] {
        clock_time_text(door_state.start_time);
        door_state.minutes_left_at_start = 600;
        door_state.port_number = 1;
        serial_open(1);
        double start = wall_seconds();
        for (int i = 0; i < screens; ++i) serial_send_string(screen().c_str());
        serial_close();
        took = wall_seconds() - start;
        return 0;
    });
    if (caller.received().size() != screens * screen_bytes) std::printf("  the line lost bytes\n");
    return took;
}

void report(const char* name, double seconds) {
    std::printf(
        "%-34s %9.1f us per %zu-byte screen\n", name, seconds * 1e6 / screens, screen_bytes);
}

}  // namespace

int main() {
    report("copying into a string", copying_baseline());
    report("UART driver, 16550A", through_the_driver(pc::UartKind::ns16550a));
    report("UART driver, 8250", through_the_driver(pc::UartKind::ns8250));
    return 0;
}
