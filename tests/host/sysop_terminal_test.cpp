// The sysop's terminal on a pseudo-terminal: a key typed there reaches the
// program, and what the program draws for it is on the terminal while the
// machine sleeps on through the ticks of its wait for the next key.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "host/sysop_terminal.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

constexpr auto patience = std::chrono::seconds(10);
// A wait for a key sleeps through a minute of ticks: far longer than the
// test waits for the echo.
constexpr unsigned ticks_in_a_minute = 1092;
constexpr uint8_t ready_mark = '>';
constexpr uint8_t quit_key = 'q';

void teletype(uint8_t character) {
    dos::Regs regs{};
    regs.set_ah(0x0E);
    regs.set_al(character);
    dos::int86(0x10, regs);
}

// Polls for a key as a door does, then reads it.
uint8_t wait_for_key() {
    for (;;) {
        dos::Regs check{};
        check.set_ah(0x01);
        dos::int86(0x16, check);
        if (!check.zero) break;
    }
    dos::Regs read{};
    read.set_ah(0x00);
    dos::int86(0x16, read);
    return read.al();
}

// The PC with its screen on this process's terminal, as the door's host
// wires it; echoes every key typed there until `quit_key`.
[[noreturn]] void run_echoing_pc() {
    ::setenv("TERM", "xterm", 1);
    pc::Machine machine(pc::MachineConfig{nullptr, ticks_in_a_minute});
    std::string error;
    auto terminal = host::SysopTerminal::open(machine, error);
    if (!terminal) ::_exit(2);
    machine.add_waitable(terminal.get());
    machine.add_observer([shown = terminal.get()] { shown->refresh(); });
    int code = machine.run_program([] {
        teletype(ready_mark);
        dos::delay(1);  // a wait that ends by itself: the mark is drawn after it
        for (uint8_t key; (key = wait_for_key()) != quit_key;) teletype(key);
        return 0;
    });
    terminal->close();
    ::_exit(code);
}

// Reads the terminal's output until it holds `text`; false after the patience.
bool shows(int master, const std::string& text, std::string& shown) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (shown.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{master, POLLIN, 0};
        if (::poll(&entry, 1, int(left.count())) <= 0) return false;
        char buffer[4096];
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) return false;
        shown.append(buffer, size_t(got));
    }
    return true;
}

TEST(SysopTerminal, AKeysEchoShowsWhileTheMachineSleepsThroughTicks) {
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) run_echoing_pc();

    std::string shown;
    ASSERT_TRUE(shows(master, std::string(1, char(ready_mark)), shown)) << shown;
    ASSERT_EQ(::write(master, "7", 1), 1);
    std::string after_key;
    EXPECT_TRUE(shows(master, "7", after_key)) << "drawn after the key: " << after_key;

    ASSERT_EQ(::write(master, &quit_key, 1), 1);
    std::string rest;
    shows(master, "\n\n\n", rest);  // the last frame left as text
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
