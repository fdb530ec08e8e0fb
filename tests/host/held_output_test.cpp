// Bytes a program writes to the UART on a host line reach the caller before
// the program shells out, hangs up or exits, though the transmitter holds
// them between the machine's waits.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/socket_line.h"
#include "line_pump.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "tests/support/start_date.h"

namespace {

using namespace host_test;

constexpr uint16_t com1 = 0x3F8;
// More than the first byte, which goes out at once: the rest wait in the FIFO.
const std::string burst = "sixteen bytes ok";

enum class Then {
    shell,
    hang_up,
    exit
};

// Records what the caller has received when the child program is about to run.
struct CallerAtExec : pc::ExecHooks {
    int caller = -1;
    std::string received;
    void before_exec() override { received = read_fd(caller, burst.size()); }
    void after_exec() override {}
};

// The FIFO on, DTR, RTS and OUT2, the burst written to THR without a look at LSR.
void write_burst() {
    dos::outportb(com1 + pc::uart_register::interrupt_id, pc::fifo_control::enable);
    dos::outportb(com1 + pc::uart_register::modem_control,
                  pc::modem_control::dtr | pc::modem_control::rts | pc::modem_control::out2);
    for (char c : burst) dos::outportb(com1 + pc::uart_register::data, uint8_t(c));
}

TEST(HeldOutput, ReachesTheCallerBeforeAShellAHangUpOrTheExit) {
    for (Then then : {Then::shell, Then::hang_up, Then::exit}) {
        SCOPED_TRACE(int(then));
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        auto line = std::make_unique<host::SocketLine>(ends[0], false);
        pc::VirtualClock clock{pest_test::default_start};
        pc::Machine machine(pc::MachineConfig{&clock});
        machine.attach_com(1, line.get());
        CallerAtExec hooks;
        hooks.caller = ends[1];
        machine.set_exec_hooks(&hooks);

        machine.run_program([&] {
            write_burst();
            if (then == Then::shell) {
                uint16_t error = 0;
                dos::exec("true", "", error);
            } else if (then == Then::hang_up) {
                dos::outportb(com1 + pc::uart_register::modem_control, pc::modem_control::out2);
            }
            return 0;
        });
        if (then == Then::shell) {
            EXPECT_EQ(hooks.received, burst);
        }
        if (then == Then::hang_up) {
            bool end_of_file = false;
            EXPECT_EQ(read_fd(ends[1], burst.size() + 1, &end_of_file), burst);
            EXPECT_TRUE(end_of_file);
        }
        line.reset();  // the line gives the far end what it was handed
        if (then == Then::exit) {
            EXPECT_EQ(read_fd(ends[1], burst.size()), burst);
        }
        ::close(ends[1]);
    }
}

}  // namespace
