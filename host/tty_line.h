// A caller on a real serial device: raw, at the speed the system set, with
// the modem-control lines through their ioctls.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "host/descriptor_line.h"

namespace host {

// A serial device's modem-control lines, as TIOCM_* bits: the device's
// ioctls (TIOCMGET, TIOCMBIS, TIOCMBIC), or a test's stand-in for a modem.
class ModemLines {
  public:
    virtual ~ModemLines() = default;
    // False when the device has no modem-control lines.
    virtual bool get(int& lines) = 0;
    virtual void raise(int lines) = 0;
    virtual void lower(int lines) = 0;
};

class TtyLine final : public DescriptorLine {
  public:
    // Opens the serial device at `path`; nullptr, with `error` saying why,
    // when it cannot. `clocal`: the cable has no carrier detect, so carrier
    // always reads as present.
    static std::unique_ptr<TtyLine> open(const std::string& path, bool clocal, std::string& error);
    // The same with the modem-control lines served by `modem_lines` instead
    // of the device's ioctls.
    static std::unique_ptr<TtyLine> open(const std::string& path,
                                         bool clocal,
                                         std::string& error,
                                         std::unique_ptr<ModemLines> modem_lines);
    ~TtyLine() override;
    TtyLine(const TtyLine&) = delete;
    TtyLine& operator=(const TtyLine&) = delete;

    pc::ModemStatus modem_status() override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override;
    // A serial line's next byte may be on the wire while the device has none.
    bool input_drained() const override { return false; }

  private:
    // `fd` is open on the device, in `saved_mode` as found.
    TtyLine(int fd,
            bool clocal,
            const termios& saved_mode,
            std::unique_ptr<ModemLines> modem_lines);
    void set_modem_line(int line, bool on);

    bool clocal_;
    std::unique_ptr<ModemLines> modem_lines_;
    // A pseudo-terminal has no modem-control lines; its lines then read as
    // on while the far end is open.
    bool has_modem_lines_ = true;
    termios saved_mode_{};
};

}  // namespace host
