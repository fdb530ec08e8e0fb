// The caller's terminal, on the host side of the line: code page 437 as UTF-8 and a cursor home after each clear for terminals that need them.
//
// The door writes and reads code page 437 and counts on ESC[2J putting the
// cursor home, as BBS terminals do. A terminal of today (xterm, PuTTY, the
// Linux console) may take UTF-8 and leaves the cursor where it was. This
// layer sits between the UART and the backend and tells the two apart: on a
// telnet line it asks the terminal's type; a BBS terminal, a caller that
// refuses to say, and one that names nothing we know get the door's bytes as
// they are. A terminal whose type leaves the character set open gets a probe
// that needs nobody's answer: two cursor-position requests with a UTF-8
// character between them, whose reports show how far the cursor moved. The
// door's output waits for the answer at most `terminal_detection_limit`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/cp437.h"
#include "host/settings.h"
#include "host/telnet.h"
#include "pc/clock.h"
#include "pc/waitable.h"

namespace host {

// How long after the call the door's output waits for the terminal to be told.
constexpr pc::Nanos terminal_detection_limit = 300 * pc::nanos_per_ms;

// Where the cursor is (DSR 6), a UTF-8 e-acute (two bytes, one character),
// where it is then; the row is cleared after it.
inline constexpr char terminal_probe[] = "\x1b[6n\xc3\xa9\x1b[6n\r\x1b[K";

// What a terminal type's name says of the terminal.
enum class TerminalFamily {
    bbs,      // ANSI, ANSI-BBS, SyncTERM, ...: code page 437, ESC[2J homes
    open,     // xterm, screen, tmux, PuTTY, VT100, linux, ...: probe it
    unknown,  // treated as a BBS terminal
};
TerminalFamily terminal_family(const std::string& name);

class CallerTerminal final : public pc::WaitableLine {
  public:
    // A control sequence longer than this is no sequence of the door's; it
    // goes out as it came.
    static constexpr size_t sequence_limit = 32;

    // `telnet`, the backend's session, asks the terminal's type and window;
    // nullptr on a line without telnet. `setting` is utf8 or automatic.
    CallerTerminal(std::unique_ptr<pc::WaitableLine> line, TerminalSetting setting,
                   const TelnetCodec* telnet, const pc::Clock& clock);
    // What the door wrote goes to the line before the line closes.
    ~CallerTerminal() override;
    CallerTerminal(const CallerTerminal&) = delete;
    CallerTerminal& operator=(const CallerTerminal&) = delete;

    size_t read(uint8_t* buffer, size_t max) override;
    size_t available() override;
    size_t write(const uint8_t* data, size_t count) override;
    pc::ModemStatus modem_status() override;
    void set_dtr(bool on) override;
    void set_rts(bool on) override { line_->set_rts(on); }
    void service() override;
    int wait_handle() const override { return line_->wait_handle(); }
    bool wants_room() const override;
    std::optional<pc::Nanos> next_event(pc::Nanos now) override;
    bool input_drained() const override;
    bool sends_when_serviced() const override { return line_->sends_when_serviced(); }

    // Once told: whether the caller gets UTF-8, and a home after each clear.
    bool decided() const { return stage_ == Stage::decided; }
    bool utf8() const { return utf8_; }
    bool homes_after_clear() const { return home_after_clear_; }

  private:
    enum class Stage {
        asking_type,
        probing,
        decided
    };

    void advance();
    void decide_now();
    void start_probe();
    bool take_probe_answers();
    void decide(bool utf8, bool home_after_clear);
    void read_from_line();
    void take_caller_bytes(const uint8_t* bytes, size_t count);
    // What write() does with bytes that do not go straight to the line.
    [[gnu::noinline]] size_t write_held_back(const uint8_t* data, size_t count);
    void put_door_bytes(const uint8_t* data, size_t count);
    const uint8_t* put_text(const uint8_t* from, const uint8_t* end);
    const uint8_t* put_text_as_utf8(const uint8_t* from, const uint8_t* end);
    const uint8_t* take_sequence_bytes(const uint8_t* from, const uint8_t* end);
    void flush_sequence();
    void end_control_sequence(char final_byte);
    void paint_rendition(std::string_view parameters);
    void append_bbs_colours(bool after_parameters);
    void after_clear();
    void push_output();
    void hand_back();
    bool passes_through() const;
    // A terminal of today: its own colours may be dark on light, so the
    // screens are painted in a BBS terminal's.
    bool paints_black() const { return home_after_clear_; }

    std::unique_ptr<pc::WaitableLine> line_;
    const TelnetCodec* telnet_;
    const pc::Clock& clock_;
    pc::Nanos deadline_;
    Stage stage_ = Stage::asking_type;
    bool utf8_ = false;
    bool home_after_clear_ = false;
    bool window_noted_ = false;  // the first clear has passed
    bool dtr_ = false;
    bool handed_back_ = false;
    // Whether the terminal shows its own foreground or background colour
    // now (the door has not set one since the last reset).
    bool foreground_own_ = true;
    bool background_own_ = true;

    std::string held_;    // the door's bytes while the terminal is not told yet
    std::string output_;  // bytes for the line that it has not taken yet
    size_t output_sent_ = 0;
    std::string from_caller_;  // the caller's bytes read while the terminal is not told yet
    std::string input_;        // code page 437 for the door
    size_t input_read_ = 0;
    Utf8Decoder decoder_;
    // An escape sequence of the door's, held until it is whole.
    char sequence_[sequence_limit] = {};
    size_t sequence_size_ = 0;
};

// The line with the layer its setting asks for: `telnet` is the line's telnet
// session (nullptr without). The line itself when it needs none: cp437, and
// the standard setting on a line without telnet.
std::unique_ptr<pc::WaitableLine> with_caller_terminal(std::unique_ptr<pc::WaitableLine> line,
                                                       const LineSetting& setting,
                                                       const TelnetCodec* telnet);

}  // namespace host
