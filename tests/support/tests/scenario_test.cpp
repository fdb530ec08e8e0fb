// The scenario script: caller and sysop input, waits on both screens, virtual time, failures that never hang.
#include "tests/support/scenario.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/dos.h"

namespace pest_test {
namespace {

// COM1's registers, as a test program drives them by hand.
namespace com1 {
// Runs small programs in place of the door and checks what caller and sysop would see. Each test
// queues its script first, then run() executes the body while the script advances at the body's
// waits, and the screens, clock and exit code are checked afterwards. The helpers reach the caller
// through COM1's registers and the sysop through BIOS interrupts. A polling loop must call
// dos::delay, because virtual time moves only while the program waits.
constexpr uint16_t data = 0x3F8;
constexpr uint16_t line_status = 0x3FD;
constexpr uint16_t modem_status = 0x3FE;
// The first two bits belong to the line status register, the last to the modem status register.
constexpr uint8_t data_ready = 0x01;
constexpr uint8_t transmitter_empty = 0x20;
constexpr uint8_t carrier_detect = 0x80;
}  // namespace com1

// Each byte waits until the transmitter is empty, since writing earlier could overwrite one not
// yet sent.
void send_to_caller(const std::string& text) {
    for (char c : text) {
        while ((dos::inportb(com1::line_status) & com1::transmitter_empty) == 0) dos::delay(1);
        dos::outportb(com1::data, uint8_t(c));
    }
}

// Returns the text without its carriage return and echoes nothing. It waits for as long as no
// carriage return comes, so the script must send one.
std::string caller_line() {
    std::string text;
    for (;;) {
        while ((dos::inportb(com1::line_status) & com1::data_ready) == 0) dos::delay(10);
        char c = char(dos::inportb(com1::data));
        if (c == '\r') return text;
        text += c;
    }
}

uint16_t read_key() {
    dos::Regs regs;
    // Function 0 of INT 16h waits for a key and returns the scan code in the high byte and the
    // character in the low byte.
    regs.set_ah(0x00);
    dos::int86(0x16, regs);
    return regs.ax;
}

void show(const std::string& text) {
    for (char c : text) {
        dos::Regs regs;
        // Teletype output: it writes at the cursor and moves it on, and CR and LF act as controls.
        regs.set_ah(0x0E);
        regs.set_al(uint8_t(c));
        dos::int86(0x10, regs);
    }
}

std::string hex(uint16_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Goes from the highest digit down and keeps leading zeros: 0D2Bh gives "0D2B".
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0x0F];
    return text;
}

// Runs `body` in a scenario that the test has scripted, and hands back the
// failures it reported instead of failing the test.
std::vector<std::string> failures_of(const std::function<void()>& body) {
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The reporter lives only in this block; leaving it restores normal reporting, so later
        // checks count against the real test.
        body();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < failures.size(); ++i)
        messages.push_back(failures.GetTestPartResult(i).message());
    return messages;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Scenario, CallerTypesAtAPromptAndSeesTheAnswer) {
    Scenario s;
    s.wait_for_caller_text("Name? ").caller_types("BOB\r").wait_for_caller_text("Hello BOB");
    const int code = s.run([] {
        send_to_caller("Name? ");
        const std::string name = caller_line();
        send_to_caller("\r\nHello " + name + "\r\n");
        return 7;
    });
    EXPECT_EQ(code, 7);
    // The second blank is an untouched cell: the typed name is not echoed, so BOB does not follow
    // the prompt.
    EXPECT_EQ(s.caller_screen().row_text(1).substr(0, 7), "Name?  ");
    EXPECT_EQ(s.caller_screen().row_text(2).substr(0, 10), "Hello BOB ");
    EXPECT_EQ(s.caller_screen().cursor_row(), 3);
}

TEST(Scenario, SysopKeysReachTheKeyboardBiosWithTheirScanCodes) {
    Scenario s;
    s.caller_on_com(2);  // COM1 stays empty: nothing on the line matters here
    s.sysop_presses(key::f10).wait_for_local_text("4400").sysop_types("A+q");
    const int code = s.run([] {
        for (;;) {
            const uint16_t code = read_key();
            // The q key arrives as 1071h: its low byte ends the loop and its high byte, 10h,
            // becomes the exit code.
            if ((code & 0xFF) == 'q') return code >> 8;
            show(hex(code) + "\r\n");
        }
    });
    EXPECT_EQ(code, 0x10);
    EXPECT_EQ(s.local_row(1).substr(0, 5), "4400 ");
    EXPECT_EQ(s.local_row(2).substr(0, 4), "1E41");
    EXPECT_EQ(s.local_row(3).substr(0, 4), "0D2B");
    EXPECT_EQ(s.local_attr(1, 1), 0x07);
}

TEST(Scenario, WaitingLetsVirtualTimePassAtOnce) {
    Scenario s;
    s.wait_for(minutes(3)).sysop_types("x");
    const int minute = s.run([] {
        read_key();
        return int(dos::get_time().minute);
    });
    // The clock starts at 14:05:00, so the minute read is 8.
    EXPECT_EQ(minute, default_start.minute + 3);
    EXPECT_GE(s.clock().now(), minutes(3));
    EXPECT_LT(s.clock().now(), minutes(3) + seconds(2));
}

TEST(Scenario, DroppedCarrierReachesTheModemStatus) {
    Scenario s;
    s.wait_for(seconds(2)).drop_carrier();
    const int code = s.run([] {
        while (dos::inportb(com1::modem_status) & com1::carrier_detect) dos::delay(100);
        return 5;
    });
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(s.line().modem_status().dcd);
}

TEST(Scenario, StuckWaitFailsWithBothScreensAndEndsTheProgram) {
    Scenario s;
    const auto failures = failures_of([&] {
        s.wait_for_caller_text("never shown", seconds(30));
        s.run([] {
            show("local text");
            send_to_caller("caller text");
            for (;;) dos::delay(1000);
            // Not reached, as the scenario's time-out ends the loop; it gives the lambda its int
            // result.
            return 0;
        });
    });
    // Exactly one failure: ending the program after the time-out must not also report the script
    // as unfinished. ASSERT stops here because failures[0] is read next.
    ASSERT_EQ(failures.size(), 1);
    const std::string& message = failures[0];
    EXPECT_TRUE(has(message, "\"never shown\" on the caller's screen")) << message;
    EXPECT_TRUE(has(message, "|local text ")) << message;
    EXPECT_TRUE(has(message, "|caller text ")) << message;
    EXPECT_LT(s.clock().now(), seconds(32));
}

TEST(Scenario, ProgramEndingBeforeTheScriptIsAFailure) {
    Scenario s;
    const auto failures = failures_of([&] {
        s.caller_types("X").wait_for_local_text("ready");
        s.run([] { return 3; });
    });
    ASSERT_EQ(failures.size(), 1);
    const std::string& message = failures[0];
    EXPECT_TRUE(has(message, "ended with exit code 3 before \"ready\" on the local screen"))
        << message;
}

TEST(Scenario, ChecksAfterTheLastOutputStillRun) {
    Scenario s;
    bool checked = false;
    // The body returns straight after its last byte with no further wait, so these steps may be
    // left to the last look taken when the program has ended.
    s.wait_for_caller_text("bye").then([&] { checked = true; });
    EXPECT_EQ(s.run([] {
        send_to_caller("bye");
        return 0;
    }),
              0);
    EXPECT_TRUE(checked);
}

TEST(Scenario, FilesOnDriveCAreFoundRegardlessOfCase) {
    Scenario s;
    // The length is given because the string holds a NUL, at which it would otherwise be cut.
    s.write_file("C:\\DOORS\\Pest.CFG", std::string("a\0b", 3));
    EXPECT_TRUE(s.file_exists("doors\\PEST.cfg"));
    EXPECT_EQ(s.read_file("DOORS/pest.cfg"), std::string("a\0b", 3));
    // The path found carries the case used when writing, not the case asked for.
    EXPECT_EQ(s.host_path("doors\\pest.cfg"), s.drive_c() / "DOORS" / "Pest.CFG");
    EXPECT_FALSE(s.file_exists("PEST.CFG"));
}

TEST(Scenario, CharactersTypedAtThePcCarryUsScanCodes) {
    struct Case {
        char c;
        uint16_t code;
    } cases[] = {{'a', 0x1E61},
                 {'A', 0x1E41},
                 {'1', 0x0231},
                 {'!', 0x0221},
                 {'\r', 0x1C0D},
                 {' ', 0x3920},
                 {'?', 0x353F},
                 {'\b', 0x0E08},
                 {'q', 0x1071},
                 {'m', 0x326D}};
    // Shift changes only the low byte: 'a' is 1E61h and 'A' 1E41h, both from key 1Eh.
    for (const Case& c : cases) EXPECT_EQ(key_for_character(c.c), c.code) << c.c;
}

}  // namespace
}  // namespace pest_test
