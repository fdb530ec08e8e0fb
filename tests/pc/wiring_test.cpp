// What the PC asks its wiring: a port opened with nothing attached, an inherited socket.
#include "pc/wiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"
#include "tests/support/memory_line.h"

namespace pc {
namespace {

using pest_test::MemoryLine;

// Runs small programs on a virtual PC and checks which unattached ports and inherited sockets the
// machine asks its wiring about. Each test hangs up the lines and, where it wants one, the
// recording wiring before run_program, because the program inside drives the serial ports at once.
// COM2 is driven by port I/O, the FOSSIL driver through interrupt 14h. The checks come after the
// program has ended and read the recorder's lists or the registers that the calls left behind.
constexpr uint16_t com2_base = 0x2F8;
constexpr uint16_t modem_control = 4;
constexpr uint16_t modem_status = 6;
constexpr uint8_t dtr = 0x01, out2 = 0x08, loop_back = 0x10;

// Records what it was asked; `end_code` is what it answers a port without a line.
struct RecordingWiring : Wiring {
    Line* socket_line = nullptr;
    // Zero lets the program carry on; another value ends it and becomes the result of run_program.
    int end_code = 0;
    std::vector<int> sockets_asked;
    std::vector<std::string> unwired_ports;

    Line* open_socket(int handle) override {
        sockets_asked.push_back(handle);
        // A handle other than 3 gets no line, so a test can ask for 9 to see a socket that fails
        // to open.
        return handle == 3 ? socket_line : nullptr;
    }
    int unwired(const UnwiredPort& port) override {
        const char* kind = port.kind == UnwiredPort::Kind::com      ? "COM"
                           : port.kind == UnwiredPort::Kind::fossil ? "FOSSIL "
                                                                    : "socket ";
        // The kind texts for FOSSIL and socket carry their own space and COM has none: "COM2", but
        // "FOSSIL 2" and "socket 9".
        unwired_ports.push_back(kind + std::to_string(port.number));
        return end_code;
    }
};

TEST(Wiring, AComPortDrivenWithNothingAttachedIsReported) {
    struct Case {
        const char* what;
        bool line_attached;
        std::vector<uint8_t> mcr_writes;  // empty: the port is only read
        bool reported;
    };
    // The loop-back case writes 0x10 | 0x01 | 0x08 = 0x19: DTR and OUT2 are both up, yet nothing
    // is reported while the loop-back bit is set.
    const Case cases[] = {
        {"DTR raised", false, {dtr}, true},
        {"OUT2 raised", false, {out2}, true},
        {"only looked at", false, {}, false},
        {"lowered only", false, {0}, false},
        {"loop-back test", false, {loop_back | dtr | out2}, false},
        {"a line attached", true, {dtr | out2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pc_test::VirtualPc pc;
        MemoryLine line{&pc.clock};
        RecordingWiring wiring;
        pc.machine.set_wiring(&wiring);
        pc.machine.attach_com(2, c.line_attached ? &line : nullptr);
        int code = pc.machine.run_program([&] {
            // The status read comes first in each case, so the case without writes shows that
            // reading alone is no opening.
            dos::inportb(com2_base + modem_status);
            for (uint8_t value : c.mcr_writes) dos::outportb(com2_base + modem_control, value);
            return 0;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(wiring.unwired_ports,
                  c.reported ? std::vector<std::string>{"COM2"} : std::vector<std::string>{});
    }
}

TEST(Wiring, TheWiringsCodeEndsTheProgramAtThePortItOpened) {
    pc_test::VirtualPc pc;
    RecordingWiring wiring;
    wiring.end_code = 5;
    pc.machine.set_wiring(&wiring);
    pc.machine.attach_com(2, nullptr);
    bool went_on = false;
    int code = pc.machine.run_program([&] {
        // Raising DTR asks the wiring, which answers 5; control does not come back to the next
        // line, so went_on stays false.
        dos::outportb(com2_base + modem_control, dtr | out2);
        went_on = true;
        return 0;
    });
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(went_on);
}

// Loads the registers, issues interrupt 14h and hands back what the handler left. The function
// number is the high byte of AX, the port goes in DX, and a call nobody serves shows by AX coming
// back unchanged.
dos::Regs serial_call(uint16_t ax, uint16_t dx = 0, uint16_t bx = 0) {
    dos::Regs regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.dx = dx;
    dos::int86(0x14, regs);
    return regs;
}

TEST(Wiring, FossilInitialisationOfAPortWithoutALineIsReported) {
    pc_test::VirtualPc pc;
    MemoryLine line{&pc.clock};
    RecordingWiring wiring;
    pc.machine.set_wiring(&wiring);
    pc.machine.install_fossil(0, &line);
    std::vector<uint16_t> answers;
    pc.machine.run_program([&] {
        answers.push_back(serial_call(0x1C00, 0).ax);  // served
        answers.push_back(serial_call(0x1C00, 1).ax);  // FOSSIL port 2: nothing there
        answers.push_back(serial_call(0x0400, 4).ax);
        answers.push_back(serial_call(0x0300, 1).ax);  // status only: not an opening
        return 0;
    });
    // 0x1954 is the FOSSIL signature. Reported numbers are one above DX: 1 gives "FOSSIL 2", 4
    // gives "FOSSIL 5".
    EXPECT_EQ(answers, (std::vector<uint16_t>{0x1954, 0x1C00, 0x0400, 0x0300}));
    EXPECT_EQ(wiring.unwired_ports, (std::vector<std::string>{"FOSSIL 2", "FOSSIL 5"}));
}

TEST(Wiring, AnInheritedSocketIsServedOnTheDriversFirstFreePort) {
    pc_test::VirtualPc pc;
    MemoryLine fossil_line{&pc.clock};
    MemoryLine socket_line{&pc.clock};
    RecordingWiring wiring;
    wiring.socket_line = &socket_line;
    pc.machine.set_wiring(&wiring);
    pc.machine.install_fossil(0, &fossil_line);
    dos::Regs opened, initialised, missing;
    pc.machine.run_program([&] {
        // The handle goes in BX and the port comes back in DX. Port 0 already belongs to
        // fossil_line, so the socket lands on port 1.
        opened = serial_call(0x8000, 0, 3);
        initialised = serial_call(0x1C00, opened.dx);
        serial_call(0x0100 | 'x', opened.dx);  // transmit with wait
        missing = serial_call(0x8000, 0, 9);
        return 0;
    });
    EXPECT_EQ(opened.ax, 0x1954);
    EXPECT_EQ(opened.dx, 1);
    EXPECT_EQ(initialised.ax, 0x1954);
    EXPECT_EQ(socket_line.received(), "x");
    EXPECT_EQ(fossil_line.received(), "");
    EXPECT_EQ(missing.ax, 0x8000);
    EXPECT_EQ(wiring.sockets_asked, (std::vector<int>{3, 9}));
    // Handle 3 got a line, so the failed handle 9 is the one reported, though both were asked for.
    EXPECT_EQ(wiring.unwired_ports, std::vector<std::string>{"socket 9"});

    // A PC without wiring knows no such function.
    pc_test::VirtualPc plain;
    dos::Regs answer;
    plain.machine.run_program([&] {
        answer = serial_call(0x8000, 0, 3);
        return 0;
    });
    EXPECT_EQ(answer.ax, 0x8000);
}

}  // namespace
}  // namespace pc
