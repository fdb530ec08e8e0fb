// A caller on a real serial device.
#include "host/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

namespace {

class DeviceModemLines final : public ModemLines {
  public:
    explicit DeviceModemLines(int fd) : fd_(fd) {}
    bool get(int& lines) override { return ::ioctl(fd_, TIOCMGET, &lines) == 0; }
    void raise(int lines) override { ::ioctl(fd_, TIOCMBIS, &lines); }
    void lower(int lines) override { ::ioctl(fd_, TIOCMBIC, &lines); }

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<TtyLine> TtyLine::open(const std::string& path, bool clocal, std::string& error) {
    return open(path, clocal, error, nullptr);
}

std::unique_ptr<TtyLine> TtyLine::open(const std::string& path,
                                       bool clocal,
                                       std::string& error,
                                       std::unique_ptr<ModemLines> modem_lines) {
    // O_NONBLOCK so that opening does not wait for a carrier; the line's
    // own calls never block either way.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) {
        error = path + " is not a serial device";
        ::close(fd);
        return nullptr;
    }
    if (!modem_lines) modem_lines = std::make_unique<DeviceModemLines>(fd);
    return std::unique_ptr<TtyLine>(new TtyLine(fd, clocal, mode, std::move(modem_lines)));
}

TtyLine::TtyLine(int fd,
                 bool clocal,
                 const termios& saved_mode,
                 std::unique_ptr<ModemLines> modem_lines)
    : DescriptorLine(fd, fd, Calls::never_block), clocal_(clocal),
      modem_lines_(std::move(modem_lines)), saved_mode_(saved_mode) {
    // Raw 8-bit data; cfmakeraw leaves the speed alone. The kernel is told
    // to ignore the carrier (CLOCAL), so that a dropped call does not close
    // the device under us: the modem must still hear its hang-up command.
    // Carrier is read from the modem-control lines instead.
    termios mode = saved_mode;
    ::cfmakeraw(&mode);
    mode.c_cflag |= CREAD | CLOCAL;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &mode);
    int lines = 0;
    has_modem_lines_ = modem_lines_->get(lines);
}

TtyLine::~TtyLine() {
    drain(2000);
    ::tcsetattr(input_fd(), TCSANOW, &saved_mode_);
    ::close(input_fd());
}

pc::ModemStatus TtyLine::modem_status() {
    int lines = 0;
    if (!has_modem_lines_ || !modem_lines_->get(lines)) {
        bool open = connected();
        return {.cts = open, .dsr = open, .dcd = open, .ri = false};
    }
    return {
        .cts = (lines & TIOCM_CTS) != 0,
        .dsr = (lines & TIOCM_DSR) != 0,
        .dcd = clocal_ || (lines & TIOCM_CAR) != 0,
        .ri = (lines & TIOCM_RNG) != 0,
    };
}

void TtyLine::set_modem_line(int line, bool on) {
    if (!has_modem_lines_) return;
    if (on)
        modem_lines_->raise(line);
    else
        modem_lines_->lower(line);
}

void TtyLine::set_dtr(bool on) { set_modem_line(TIOCM_DTR, on); }

void TtyLine::set_rts(bool on) { set_modem_line(TIOCM_RTS, on); }

}  // namespace host
