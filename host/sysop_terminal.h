// The sysop's terminal: the PC's text screen drawn with ncursesw, and the
// terminal's keys typed on the PC's keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/bios_keys.h"
#include "host/terminal_look.h"
#include "pc/machine.h"

struct termios;

namespace host {

// The PC's text screen as lines of text: blanks at the end of a row and
// blank rows at the bottom left out, code page 437 in UTF-8 (or only ASCII,
// the rest as '?').
std::string screen_text(const pc::Machine& machine, bool utf8);

class SysopTerminal final : public pc::Waitable, public pc::ExecHooks {
  public:
    // Takes over the terminal on standard input and output; nullptr, with
    // `error` saying why, when they are not a terminal or curses cannot run
    // on it.
    static std::unique_ptr<SysopTerminal> open(pc::Machine& machine, std::string& error);
    ~SysopTerminal() override;
    SysopTerminal(const SysopTerminal&) = delete;
    SysopTerminal& operator=(const SysopTerminal&) = delete;

    // Waitable: a key wakes the machine.
    int wait_handle() const override;
    // The screen as the program left it, before the machine sleeps.
    void before_wait() override;
    // Keys in, the screen out: at every wait and tick, as the machine's
    // observer.
    void refresh();

    // ExecHooks: the child gets the terminal as the shell left it, and the
    // screen is drawn again afterwards.
    void before_exec() override;
    void after_exec() override;

    // Draws the PC's last frame and rings its last bells, puts the terminal
    // back (also done by the destructor), and leaves that frame as text on
    // the terminal's own screen, where the shell or the board goes on below
    // it.
    void close();

  private:
    // `screen` is curses' SCREEN on the terminal, whose mode was
    // `shell_mode` before curses took it.
    SysopTerminal(pc::Machine& machine, void* screen, const termios& shell_mode);
    void read_keys();
    void draw(bool everything);
    void leave_last_frame() const;

    pc::Machine& machine_;
    KeyTranslator keys_;
    std::vector<uint16_t> codes_;
    pc::Cell shown_[pc::screen_rows][pc::screen_columns];
    bool shown_valid_ = false;
    uint64_t drawn_generation_ = 0;
    unsigned bells_heard_ = 0;
    int colours_ = 8;     // 16, 8, or 0 without colour
    int first_pair_ = 1;  // the colour pair of black on black
    bool terminal_blinks_ = true;
    bool open_ = false;
    bool suspended_ = false;
    int guard_slot_ = -1;
    void* screen_ = nullptr;  // curses' SCREEN
};

}  // namespace host
