// The caller on standard input and output.
#include "host/stdio_line.h"

#include <termios.h>
#include <unistd.h>

#include "host/terminal_restore.h"

namespace host {

StdioLine::StdioLine(int input_fd, int output_fd) : DescriptorLine(input_fd, output_fd) {
    if (!::isatty(input_fd)) return;
    // The guard is taken while the terminal still has its own mode, before raw mode is set below.
    terminal_slot_ = guard_terminal(input_fd);
    termios mode{};
    if (::tcgetattr(input_fd, &mode) != 0) return;
    ::cfmakeraw(&mode);
    ::tcsetattr(input_fd, TCSANOW, &mode);
}

StdioLine::~StdioLine() {
    // Output drains while the terminal is still raw; restored first, it could turn LF into CR LF.
    drain(2000);
    restore_terminal(terminal_slot_);
}

}  // namespace host
