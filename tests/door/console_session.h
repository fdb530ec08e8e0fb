// A door run on the virtual PC for the console's tests: a caller on COM1, the sysop's keyboard, both screens.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/door_state.h"
#include "door/lifecycle/time_keeping.h"
#include "door/serial/serial.h"
#include "pc/machine.h"
#include "tests/door/serial_rig.h"

class ConsoleSession : public ::testing::Test {
  protected:
    serial_test::SerialRig rig;
    pc::VirtualClock& clock = rig.clock;
    pc::Machine& machine = rig.machine;
    pest_test::MemoryLine& line = rig.caller;

    // What the caller's terminal takes, as a drop file would have said.
    uint16_t caller_ansi = 1;
    uint16_t ansi_control = 1;

    // Runs `body` as the door's program between serial_open and
    // serial_close on COM1, the caller having an hour left; returns the
    // program's exit code.
    int run(const std::function<void()>& body) {
        return machine.run_program([&] {
            clear_local_screen();
            door_state.caller_ansi = caller_ansi;
            door_state.ansi_control = ansi_control;
            door_start_clock();
            door_state.minutes_left_at_start = 60;
            serial_test::open_com1();
            body();
            serial_close();
            return 0;
        });
    }

    // Video mode 3 again: a blank screen, the cursor home.
    static void clear_local_screen() {
        dos::Regs regs;
        regs.ax = 0x0003;
        dos::int86(0x10, regs);
    }

    const std::string& caller_received() const { return line.received(); }

    // The local screen, 1-based as the door counts.
    std::string local_row(int row) const { return machine.row_text(row - 1); }
    uint8_t local_attribute(int row, int column) const {
        return machine.cell(row - 1, column - 1).attribute;
    }
    char local_character(int row, int column) const {
        return char(machine.cell(row - 1, column - 1).character);
    }
    int local_cursor_row() const { return machine.cursor_row() + 1; }
    int local_cursor_column() const { return machine.cursor_column() + 1; }

    static std::string padded(const std::string& text) {
        return text + std::string(size_t(pc::screen_columns) - text.size(), ' ');
    }
};
