// A telnet caller on loopback through the PC's UART: what the door's driver
// reads from the registers, and what the caller gets.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/socket_line.h"
#include "line_pump.h"
#include "pc/uart.h"
#include "tests/support/loopback.h"

namespace {

using namespace host;
using namespace host_test;
using namespace pc;

// A 16550A on a telnet connection, set up as the door's driver sets it.
struct TelnetPort {
    int caller = -1;
    std::unique_ptr<SocketLine> line;
    std::unique_ptr<Uart> uart;

    TelnetPort() {
        TcpListener listener;
        std::string error;
        EXPECT_TRUE(listener.open("127.0.0.1", 0, error)) << error;
        caller = pest_test::dial_loopback(listener.port());
        EXPECT_GE(caller, 0);
        line = std::make_unique<SocketLine>(listener.accept_caller(error), true);
        uart = std::make_unique<Uart>(UartKind::ns16550a, line.get());
        uart->write(uart_register::interrupt_id, fifo_control::enable | fifo_control::trigger_mask);
        uart->write(uart_register::modem_control,
                    modem_control::dtr | modem_control::rts | modem_control::out2);
        service();
        // The caller reads our offers and agrees to all of them.
        read_fd(caller, 15);
        write_all(caller, bytes({255, 253, 0, 255, 253, 1, 255, 253, 3, 255, 251, 0, 255, 251, 3}));
    }
    // As the machine does at its waits: the line's host I/O, then the UART.
    void service() {
        line->service();
        uart->update(0);
    }

    ~TelnetPort() {
        uart.reset();
        line.reset();
        if (caller >= 0) ::close(caller);
    }

    // Reads the receive buffer register while the LSR says data is ready.
    std::string receive(size_t expected) {
        std::string out;
        pump_until(*line, [&] {
            service();
            while (uart->read(uart_register::line_status) & line_status::data_ready)
                out += char(uart->read(uart_register::data));
            return out.size() >= expected;
        });
        return out;
    }

    void transmit(const std::string& text) {
        for (char c : text) {
            while (
                !(uart->read(uart_register::line_status) & line_status::transmitter_holding_empty))
                service();
            uart->write(uart_register::data, uint8_t(c));
        }
        service();
    }

    uint8_t msr() { return uart->read(uart_register::modem_status); }
};

TEST(UartOnTelnet, CallersKeysReachTheReceiveBufferCleaned) {
    TelnetPort port;
    write_all(port.caller,
              "1\r\n" + bytes({'n', 'a', 'm', 'e', 13, 0, 255, 246, 255, 255, 13, 10}));
    // The caller sends binary: the NUL after its CR is a byte of its own.
    EXPECT_EQ(port.receive(10), bytes({'1', 13, 'n', 'a', 'm', 'e', 13, 0, 255, 13}));
}

// A socket that has given all it had: nothing more is on its way, so a lone
// key raises the time-out cause without four character times passing (the
// UART's clock stands still here).
TEST(UartOnTelnet, ALoneKeyRaisesTheTimeOutCauseAtOnce) {
    TelnetPort port;
    port.uart->write(uart_register::interrupt_enable, interrupt_enable::received_data);
    write_all(port.caller, "k");
    uint8_t iir = interrupt_id::none_pending;
    EXPECT_TRUE(pump_until(*port.line, [&] {
        port.service();
        iir = port.uart->read(uart_register::interrupt_id);
        return (iir & interrupt_id::none_pending) == 0;
    }));
    EXPECT_EQ(iir, interrupt_id::fifos_enabled | interrupt_id::character_timeout);
    EXPECT_EQ(port.uart->read(uart_register::data), 'k');
}

TEST(UartOnTelnet, TransmittedFFhGoesOutDoubled) {
    TelnetPort port;
    port.transmit(bytes({'A', 255, 'B'}));
    EXPECT_EQ(read_fd(port.caller, 4), bytes({'A', 255, 255, 'B'}));
}

TEST(UartOnTelnet, CallerClosingIsCarrierLossOnTheModemStatus) {
    TelnetPort port;
    port.service();
    EXPECT_TRUE(port.msr() & modem_status::dcd);
    ::close(port.caller);
    port.caller = -1;
    uint8_t msr = 0;
    EXPECT_TRUE(pump_until(*port.line, [&] {
        port.service();
        msr = port.msr();
        return !(msr & modem_status::dcd);
    }));
    EXPECT_TRUE(msr & modem_status::delta_dcd);
}

TEST(UartOnTelnet, DroppingDtrClosesTheConnection) {
    TelnetPort port;
    port.uart->write(uart_register::modem_control, modem_control::rts | modem_control::out2);
    port.service();
    bool end_of_file = false;
    read_fd(port.caller, 1000, &end_of_file);
    EXPECT_TRUE(end_of_file);
}

}  // namespace
