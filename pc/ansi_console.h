// The ANSI console driver: DOS character output passes through it, as
// through ANSI.SYS, and it draws only through the video BIOS (int 10h).
#pragma once

#include <cstdint>
#include <memory>

namespace pc {

class AnsiConsole {
  public:
    AnsiConsole();
    ~AnsiConsole();
    AnsiConsole(const AnsiConsole&) = delete;
    AnsiConsole& operator=(const AnsiConsole&) = delete;

    // One byte of DOS character output (function 02h, or a write to handle
    // 1 or 2). Must be called while a program runs on the machine.
    void put(uint8_t byte);
    // Forgets a half-read escape sequence and the saved cursor; the
    // attribute returns to 07h (program load).
    void reset();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pc
