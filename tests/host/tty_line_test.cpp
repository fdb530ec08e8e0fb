// A serial device in raw mode: a pseudo-terminal pair made by socat stands
// in for the cable.
#include "host/tty_line.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "line_pump.h"
#include "pc/uart.h"

namespace {

using host::TtyLine;
using namespace host_test;

// socat joining two pseudo-terminals, linked as `door` and `modem`.
struct SerialCable {
    std::string folder, door, modem;
    // Above zero while there is a child to kill and reap. A test that ends socat itself sets this
    // back to -1.
    pid_t socat = -1;
    // Opened by `is_raw` and held until the destructor, so both ends keep a user for the cable's
    // whole life.
    int door_watch = -1, modem_watch = -1;

    SerialCable() {
        // A writable array, because `mkdtemp` puts the name it chose in place of the X's.
        char name[] = "/tmp/pest-tty-XXXXXX";
        folder = ::mkdtemp(name);
        door = folder + "/door";
        modem = folder + "/modem";
        socat = ::fork();
        if (socat == 0) {
            std::string a = "pty,raw,echo=0,link=" + door;
            std::string b = "pty,raw,echo=0,link=" + modem;
            ::execlp("socat", "socat", a.c_str(), b.c_str(), nullptr);
            ::_exit(127);
        }
        // socat links a pseudo-terminal before it has made it raw: until then
        // a newline written at the modem end would arrive as CR LF. The ends
        // stay open while they are watched: a pseudo-terminal whose last user
        // closes it reads as hung up to socat.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The modem end is looked at once the door end is raw. After twenty seconds the wait just
        // ends; the tests notice a missing device when they open it.
        while (!(is_raw(door, door_watch) && is_raw(modem, modem_watch)) &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // `fd` belongs to the caller and is kept between calls: while the link does not exist the open
    // fails and is tried again next time, and after that the same descriptor is reused. O_NOCTTY
    // keeps the device from becoming the test's controlling terminal.
    static bool is_raw(const std::string& path, int& fd) {
        if (fd < 0) fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios mode{};
        return fd >= 0 && ::tcgetattr(fd, &mode) == 0 && (mode.c_oflag & OPOST) == 0 &&
               (mode.c_lflag & (ICANON | ECHO)) == 0;
    }
    ~SerialCable() {
        // The test for a positive number matters: `kill` with -1 would signal every process it
        // may, and with 0 the whole process group.
        if (socat > 0) {
            ::kill(socat, SIGKILL);
            ::waitpid(socat, nullptr, 0);
        }
        if (door_watch >= 0) ::close(door_watch);
        if (modem_watch >= 0) ::close(modem_watch);
        std::error_code ignored;
        // The form with an error code does not throw, as an exception must not leave a destructor.
        std::filesystem::remove_all(folder, ignored);
    }
};

TEST(TtyLine, CarriesBytesBothWaysRawAndPutsTheDeviceBack) {
    SerialCable cable;
    int modem = ::open(cable.modem.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(modem, 0) << "socat did not make its pseudo-terminals";
    // A second descriptor on the door's device reads its settings before `TtyLine` opens it and
    // after it is gone. It stays open in between, so the settings compared are those of one
    // unbroken use.
    int watcher = ::open(cable.door.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios before{};
    ASSERT_EQ(::tcgetattr(watcher, &before), 0);
    {
        // The inner block ends the life of `line`, and its destruction is what puts the settings
        // back; `after` must be read beyond it.
        std::string error;
        auto line = TtyLine::open(cable.door, false, error);
        ASSERT_TRUE(line) << error;
        // A pseudo-terminal has no modem-control lines: they read as on.
        line->set_dtr(true);
        EXPECT_TRUE(line->modem_status().dcd);
        EXPECT_TRUE(line->modem_status().cts);
        // All 256 values include those a terminal in its usual mode would act on or change, such
        // as CR, LF, Ctrl-C and XON/XOFF.
        const std::string all_bytes = [] {
            std::string out;
            for (int b = 0; b < 256; ++b) out += char(b);
            return out;
        }();
        write_all(modem, all_bytes);
        EXPECT_EQ(read_from_line(*line, 256), all_bytes);
        send_to_line(*line, all_bytes);
        EXPECT_EQ(read_fd(modem, 256), all_bytes);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(watcher, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(watcher);
    ::close(modem);
}

TEST(TtyLine, ModemGoneIsCarrierLoss) {
    SerialCable cable;
    std::string error;
    // Opened with `clocal` true: even a line told to ignore carrier detect must report the loss
    // when the other end has gone.
    auto line = TtyLine::open(cable.door, true, error);
    ASSERT_TRUE(line) << error;
    ::kill(cable.socat, SIGKILL);
    ::waitpid(cable.socat, nullptr, 0);
    // The child is already reaped and its number may be given to another process, so the
    // destructor must not signal it.
    cable.socat = -1;
    EXPECT_TRUE(pump_until(*line, [&] { return !line->modem_status().dcd; }));
}

// A modem at the end of the cable: its lines as the test sets them, and
// DTR and RTS as the door's side drove them.
struct Modem {
    // At the start the modem is ready with a carrier; DTR and RTS are off until the door's side
    // raises them.
    int lines = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
    int dtr_drops = 0;
    bool dtr() const { return (lines & TIOCM_DTR) != 0; }
};

class FakeModemLines final : public host::ModemLines {
  public:
    explicit FakeModemLines(Modem& modem) : modem_(modem) {}
    bool get(int& lines) override {
        lines = modem_.lines;
        return true;
    }
    void raise(int lines) override { modem_.lines |= lines; }
    void lower(int lines) override {
        // Counted before the bit is cleared, and just when DTR was on, so lowering it twice is one
        // drop.
        if ((lines & TIOCM_DTR) != 0 && modem_.dtr()) ++modem_.dtr_drops;
        modem_.lines &= ~lines;
    }

  private:
    Modem& modem_;
};

// A serial device (a pseudo-terminal) with the modem's lines, under the
// PC's UART as the door's driver sets it up.
struct ModemPort {
    // Declared first and so destroyed last: the modem lines given to `line` hold a reference to
    // it.
    Modem modem;
    int master = -1;
    std::unique_ptr<TtyLine> line;
    std::unique_ptr<pc::Uart> uart;

    explicit ModemPort(bool clocal = false) {
        // The device end cannot be opened until `grantpt` and `unlockpt` have been called on the
        // master.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        std::string error;
        line = TtyLine::open(::ptsname(master), clocal, error,
                             std::make_unique<FakeModemLines>(modem));
        EXPECT_TRUE(line) << error;
        uart = std::make_unique<pc::Uart>(pc::UartKind::ns16550a, line.get());
        // Goes through the UART and the line to the modem, so DTR and RTS are on in `modem.lines`
        // before a test begins.
        set_mcr(pc::modem_control::dtr | pc::modem_control::rts | pc::modem_control::out2);
        msr();  // the changes of the start read away
    }
    ~ModemPort() {
        // The UART holds a plain pointer to the line, so it goes first; the line then still has an
        // open master while it closes.
        uart.reset();
        line.reset();
        if (master >= 0) ::close(master);
    }
    void set_mcr(uint8_t value) {
        uart->write(pc::uart_register::modem_control, value);
        uart->update(0);
    }
    // The order carries a change upwards: the line reads the modem, the UART takes it from the
    // line, and the register is read last. Reading it clears the change bits, so a test that needs
    // several bits keeps the value of one call.
    uint8_t msr() {
        line->service();
        uart->update(0);
        return uart->read(pc::uart_register::modem_status);
    }
};

struct CarrierCase {
    const char* name;
    int modem_lines;
    bool clocal;
    bool carrier;
};

class TtyCarrier : public ::testing::TestWithParam<CarrierCase> {};

TEST_P(TtyCarrier, IsReadFromCarrierDetectAlone) {
    const CarrierCase& c = GetParam();
    ModemPort port(c.clocal);
    // Replaces the whole set, DTR and RTS included; the `msr` call that follows is what brings it
    // to the UART.
    port.modem.lines = c.modem_lines;
    EXPECT_EQ((port.msr() & pc::modem_status::dcd) != 0, c.carrier);
}

// The names become part of the test names, where letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Lines, TtyCarrier,
    ::testing::Values(
        CarrierCase{.name = "carrier_and_dsr",
                    .modem_lines = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS,
                    .clocal = false,
                    .carrier = true},
        CarrierCase{.name = "dsr_without_carrier",
                    .modem_lines = TIOCM_DSR | TIOCM_CTS,
                    .clocal = false,
                    .carrier = false},
        CarrierCase{.name = "carrier_without_dsr",
                    .modem_lines = TIOCM_CAR | TIOCM_CTS,
                    .clocal = false,
                    .carrier = true},
        CarrierCase{.name = "no_lines_on_a_clocal_cable",
                    .modem_lines = 0,
                    .clocal = true,
                    .carrier = true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TtyLine, CarrierDroppingWhileDsrStaysIsALossTheUartReports) {
    ModemPort port;
    // Besides checking the starting state, this read leaves no old change pending, so `delta_dcd`
    // below can come from the drop alone.
    ASSERT_NE(port.msr() & pc::modem_status::dcd, 0);
    port.modem.lines &= ~TIOCM_CAR;
    const uint8_t msr = port.msr();
    EXPECT_EQ(msr & pc::modem_status::dcd, 0);
    EXPECT_NE(msr & pc::modem_status::delta_dcd, 0);
    EXPECT_NE(msr & pc::modem_status::dsr, 0);
}

TEST(TtyLine, HangUpDropsDtrAtTheModemAndRaisesItAgain) {
    ModemPort port;
    ASSERT_TRUE(port.modem.dtr());
    port.set_mcr(pc::modem_control::rts | pc::modem_control::out2);
    EXPECT_FALSE(port.modem.dtr());
    // The count runs from construction, so it also shows that setting up the port did not drop DTR
    // once it was raised.
    EXPECT_EQ(port.modem.dtr_drops, 1);
    EXPECT_TRUE((port.modem.lines & TIOCM_RTS) != 0) << "RTS stays as the door left it";
    port.set_mcr(pc::modem_control::dtr | pc::modem_control::rts | pc::modem_control::out2);
    EXPECT_TRUE(port.modem.dtr());
}

}  // namespace
