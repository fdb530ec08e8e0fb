// What a board's log gets of a run's DOS console text.
#include <gtest/gtest.h>

#include <string>

#include "host/run_machine.h"

namespace {

using host::console_text_for_log;

// Whatever is logged ends in a newline: one is added to text without it, CR LF becomes a single
// one, and empty text stays empty. An escape sequence that never finishes is dropped like a
// complete one. The remaining bytes are read as code page 437, so 82h comes out as é.
TEST(ConsoleLog, PlainTextWithoutEscapeSequences) {
    struct Case {
        const char* what;
        std::string console, log;
    };
    const Case cases[] = {
        {"a failed start's message",
         "Error: Can't find PCBOARD.SYS",
         "Error: Can't find PCBOARD.SYS\n"},
        {"colours and cursor moves dropped",
         "\x1b[1;33mHello\x1b[2J\x1b[10;5H there\x1b[K\r\n",
         "Hello there\n"},
        {"an escape at the very end", "text\x1b[", "text\n"},
        {"code page 437 in UTF-8", "\xc9\xcd\xbb caf\x82", "╔═╗ café\n"},
        {"bells and form feeds dropped",
         "\x07\x0c"
         "done",
         "done\n"},
        {"nothing written", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(console_text_for_log(c.console), c.log) << c.what;
}

// The raw console text is judged here, escape sequences included. Empty output counts as a
// message.
TEST(ConsoleLog, OnlyAMessageReachesTheLog) {
    EXPECT_TRUE(host::console_output_is_a_message("Error: Can't find PCBOARD.SYS\r\n"));
    EXPECT_TRUE(host::console_output_is_a_message(""));
    // The pieces of a title screen that a visit cut off at the prompt leaves behind.
    EXPECT_FALSE(host::console_output_is_a_message("\x1b[2J\x1b[1;36m                        Z A R "
                                                   "E V    S O F T W A R E\x1b[0m any key\r\n"));
}

TEST(ConsoleLog, OnlyTheLastTwentyFiveLines) {
    std::string console;
    for (int line = 1; line <= 40; ++line) console += "line " + std::to_string(line) + "\r\n";
    std::string expected;
    for (int line = 16; line <= 40; ++line) expected += "line " + std::to_string(line) + "\n";
    EXPECT_EQ(console_text_for_log(console), expected);
}

}  // namespace
