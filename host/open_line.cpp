// Opens the caller's line that a setting names.
#include "host/open_line.h"

#include "host/caller_terminal.h"
#include "host/socket_line.h"
#include "host/stdio_line.h"
#include "host/tty_line.h"

namespace host {

namespace {

// Opens a line of the kind the setting asks for and passes it through with_caller_terminal. The
// three socket kinds differ only in how they get their descriptor and then share socket_line,
// which hands on the line's telnet codec as well; stdio and tty lines have none to give. The codec
// is fetched before the line is moved, as the pointer to the line is empty afterwards.
std::unique_ptr<pc::WaitableLine> socket_line(int fd, const LineSetting& setting) {
    auto line = std::make_unique<SocketLine>(fd, setting.telnet);
    const TelnetCodec* telnet = line->telnet();
    return with_caller_terminal(std::move(line), setting, telnet);
}

}  // namespace

std::unique_ptr<pc::WaitableLine> open_line(const std::string& name, const LineSetting& setting,
                                            std::string& error, std::FILE* notices) {
    // Each failing case leaves its reason here and breaks out of the switch to the common error
    // return.
    std::string why;
    switch (setting.kind) {
    case LineKind::stdio:
        return with_caller_terminal(std::make_unique<StdioLine>(), setting, nullptr);
    case LineKind::listen: {
        TcpListener listener;
        if (!listener.open(setting.host, setting.port, why)) break;
        if (notices != nullptr) {
            std::fprintf(notices,
                         "%s: waiting for a caller on %s port %u\n",
                         name.c_str(),
                         setting.host.c_str(),
                         unsigned(listener.port()));
            // Flushed because accept_caller may wait a long time, and the notice has to be seen
            // meanwhile.
            std::fflush(notices);
        }
        int fd = listener.accept_caller(why);
        if (fd < 0) break;
        return socket_line(fd, setting);
    }
    case LineKind::connect: {
        int fd = connect_to(setting.host, setting.port, why);
        if (fd < 0) break;
        return socket_line(fd, setting);
    }
    case LineKind::fd:
        if (!check_socket(setting.fd, why)) break;
        return socket_line(setting.fd, setting);
    case LineKind::tty: {
        auto line = TtyLine::open(setting.path, setting.clocal, why);
        if (!line) break;
        return with_caller_terminal(std::move(line), setting, nullptr);
    }
    }
    // Reached only on failure: every case that opens its line returns from inside the switch.
    error = name + ": " + why;
    return nullptr;
}

}  // namespace host
