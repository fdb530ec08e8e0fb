// A caller on a real serial device.
#include "host/tty_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

TtyLine::TtyLine(const std::string& path, bool clocal, std::string& error)
    : DescriptorLine(-1, -1), clocal_(clocal) {
    // O_NONBLOCK so that opening does not wait for a carrier; the line's
    // own calls never block either way.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        connected_ = false;
        input_closed_ = true;
        return;
    }
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) {
        error = path + " is not a serial device";
        ::close(fd);
        connected_ = false;
        input_closed_ = true;
        return;
    }
    saved_mode_ = mode;
    // Raw 8-bit data; cfmakeraw leaves the speed alone. The kernel is told
    // to ignore the carrier (CLOCAL), so that a dropped call does not close
    // the device under us: the modem must still hear its hang-up command.
    // Carrier is read from the modem-control lines instead.
    ::cfmakeraw(&mode);
    mode.c_cflag |= CREAD | CLOCAL;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &mode);
    int lines = 0;
    has_modem_lines_ = ::ioctl(fd, TIOCMGET, &lines) == 0;
    input_fd_ = output_fd_ = fd;
    calls_never_block_ = true;
}

TtyLine::~TtyLine() {
    if (input_fd_ < 0) return;
    drain(2000);
    ::tcsetattr(input_fd_, TCSANOW, &saved_mode_);
    ::close(input_fd_);
}

pc::ModemStatus TtyLine::modem_status() {
    if (input_fd_ < 0) return {};
    int lines = 0;
    if (!has_modem_lines_ || ::ioctl(input_fd_, TIOCMGET, &lines) != 0) {
        bool open = connected_;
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
    if (input_fd_ < 0 || !has_modem_lines_) return;
    ::ioctl(input_fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void TtyLine::set_dtr(bool on) { set_modem_line(TIOCM_DTR, on); }

void TtyLine::set_rts(bool on) { set_modem_line(TIOCM_RTS, on); }

}  // namespace host
