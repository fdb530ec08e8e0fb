// A caller on a real serial device: raw, at the speed the system set, with
// the modem-control lines through their ioctls.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "host/descriptor_line.h"

namespace host {

class TtyLine final : public DescriptorLine {
  public:
    // Opens the serial device at `path`; nullptr, with `error` saying why,
    // when it cannot. `clocal`: the cable has no carrier detect, so carrier
    // always reads as present.
    static std::unique_ptr<TtyLine> open(const std::string& path, bool clocal, std::string& error);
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
    TtyLine(int fd, bool clocal, const termios& saved_mode);
    void set_modem_line(int line, bool on);

    bool clocal_;
    // A pseudo-terminal has no modem-control lines; its lines then read as
    // on while the far end is open.
    bool has_modem_lines_ = true;
    termios saved_mode_{};
};

}  // namespace host
