// DOS's int 21h: console output through the ANSI driver, Ctrl-C, vectors, date, time, environment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"

namespace {

// Runs small programs inside a virtual PC and checks what DOS's int 21h services leave behind:
// screen rows, the console log, exit codes and returned registers. A test builds its own
// VirtualPc, queues keys or sets up the clock, environment or hooks, hands a lambda to
// run_program, and compares results once the program has ended. Output goes either one character
// at a time through function 02h or as a block through dos::write, since the two paths are tested
// apart. Interrupt handlers are plain functions without captures, so they report through namespace
// variables, which a test must reset before its run.
void dos_call(dos::Regs& regs) { dos::int86(0x21, regs); }

void put_char(char c) {
    dos::Regs regs{};
    regs.set_ah(0x02);
    regs.set_dl(uint8_t(c));
    dos_call(regs);
}

void write_stdout(const char* text) {
    uint16_t done = 0;
    dos::write(dos::stdout_handle, text, uint16_t(std::strlen(text)), done);
}

std::string hooked;
dos::Isr previous_dos = nullptr;
// Copies the output into hooked, then chains to the handler it replaced, which does the real
// printing. Function 40h passes a length in CX, not a terminated string, and the handle is not
// looked at, so stdout and stderr both end up in the record.
void watching_dos_hook(dos::Regs& regs) {
    if (regs.ah() == 0x40) hooked.append(static_cast<const char*>(regs.ptr), regs.cx);
    if (regs.ah() == 0x02) hooked += char(regs.dl());
    previous_dos(regs);
}

TEST(DosServices, CharacterAndHandleOutputReachTheScreenThroughTheHookableVector) {
    pc_test::VirtualPc pc;
    hooked.clear();
    // 0xFFFF differs from dos_ok, so the check at the end passes only if the write really returned
    // its result.
    uint16_t done = 0, error = 0xFFFF;
    pc.machine.run_program([&] {
        // Must come before setvect: the hook calls through previous_dos on its first interrupt,
        // and that pointer starts out null.
        previous_dos = dos::getvect(0x21);
        dos::setvect(0x21, &watching_dos_hook);
        put_char('>');
        write_stdout("Hello\r\n");
        error = dos::write(dos::stderr_handle, "err", 3, done);
        dos::setvect(0x21, previous_dos);
        return 0;
    });
    EXPECT_EQ(hooked, ">Hello\r\nerr");
    EXPECT_EQ(pc.machine.console_output(), ">Hello\r\nerr");
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 7), ">Hello ");
    // CR LF after "Hello" moved the cursor to the start of row 1, so the stderr text lands there
    // on the same screen.
    EXPECT_EQ(pc.machine.row_text(1).substr(0, 4), "err ");
    EXPECT_EQ(error, dos::dos_ok);
    EXPECT_EQ(done, 3);
}

unsigned ctrl_c_calls = 0;
void keep_running(dos::Regs&) { ++ctrl_c_calls; }

TEST(DosServices, CtrlCAtTheHeadOfTheQueueCallsInt23AndOutputGoesOn) {
    pc_test::VirtualPc pc;
    ctrl_c_calls = 0;
    // The high byte is the scan code, the low byte the character: 03h is Ctrl-C, and 61h is the
    // 'a' queued behind it.
    pc.machine.press_key(0x2E03);
    pc.machine.press_key(0x1E61);
    int code = pc.machine.run_program([] {
        dos::setvect(0x23, &keep_running);
        // The first write finds Ctrl-C at the head, takes it and calls int 23h once. The 'a' is
        // then at the head, so the second write calls nothing and the count stays at 1.
        write_stdout("ab");
        write_stdout("c");
        return 7;
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(ctrl_c_calls, 1u);
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 2), "^C");
    EXPECT_EQ(pc.machine.row_text(1).substr(0, 4), "abc ");
    // The "^C" echo shows on the screen but is not part of the logged program output.
    EXPECT_EQ(pc.machine.console_output(), "abc");
}

TEST(DosServices, CtrlCWithDosOwnHandlerEndsTheProgram) {
    pc_test::VirtualPc pc;
    bool after = false;
    pc.machine.press_key(0x2E03);
    int code = pc.machine.run_program([&] {
        write_stdout("x");
        after = true;
        return 5;
    });
    // The program's own 5 is never returned: DOS's handler ends it inside write_stdout, and
    // run_program gives 0.
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(after);
}

TEST(DosServices, CtrlBreakReachesInt23AtTheNextCharacterService) {
    pc_test::VirtualPc pc;
    ctrl_c_calls = 0;
    unsigned before_output = 99;
    pc.machine.run_program([&] {
        dos::setvect(0x23, &keep_running);
        pc.machine.press_ctrl_break();
        dos::inportb(0x21);  // the keyboard interrupt runs; DOS only notes the break
        // Taken between the break and the next output call, to show that int 23h waits for a
        // character service and does not run from the keyboard interrupt.
        before_output = ctrl_c_calls;
        put_char('z');
        return 0;
    });
    EXPECT_EQ(before_output, 0u);
    EXPECT_EQ(ctrl_c_calls, 1u);
    EXPECT_EQ(pc.machine.row_text(1).substr(0, 2), "z ");
}

TEST(DosServices, CtrlCAtCharacterOutputComesBeforeTheCharacter) {
    pc_test::VirtualPc pc;
    ctrl_c_calls = 0;
    uint8_t returned = 0;
    pc.machine.press_key(0x2E03);
    pc.machine.run_program([&] {
        dos::setvect(0x23, &keep_running);
        dos::Regs regs{};
        regs.set_ah(0x02);
        regs.set_dl('x');
        dos_call(regs);
        returned = regs.al();
        return 0;
    });
    EXPECT_EQ(ctrl_c_calls, 1u);
    // AL was zero before the call, so the service itself put the printed character there, even
    // after int 23h had run in between.
    EXPECT_EQ(returned, 'x');
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 3), "^C ");
    EXPECT_EQ(pc.machine.row_text(1).substr(0, 2), "x ");
    EXPECT_EQ(pc.machine.console_output(), "x");
}

TEST(DosServices, CtrlCAtCharacterOutputWithDosOwnHandlerEndsTheProgramFirst) {
    pc_test::VirtualPc pc;
    pc.machine.press_key(0x2E03);
    int code = pc.machine.run_program([] {
        put_char('x');
        put_char('y');
        return 5;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 3), "^C ");
    // A blank row 1 shows that neither 'x' nor 'y' was printed: the program ended before the first
    // character came out.
    EXPECT_EQ(pc.machine.row_text(1), std::string(pc::screen_columns, ' '));
    EXPECT_EQ(pc.machine.console_output(), "");
}

TEST(DosServices, CtrlCLaterInTheQueueWaitsItsTurn) {
    pc_test::VirtualPc pc;
    ctrl_c_calls = 0;
    pc.machine.press_key(0x1E61);
    pc.machine.press_key(0x2E03);
    pc.machine.run_program([] {
        dos::setvect(0x23, &keep_running);
        // The output call looks only at the head of the queue. That is 'a', so the Ctrl-C behind
        // it goes unnoticed.
        write_stdout("a");
        return 0;
    });
    EXPECT_EQ(ctrl_c_calls, 0u);
}

void marker_isr(dos::Regs&) {}

TEST(DosServices, SetAndGetVectorThroughInt21) {
    pc_test::VirtualPc pc;
    void* got = nullptr;
    dos::Isr table = nullptr;
    pc.machine.run_program([&] {
        dos::Regs set{};
        // AH 25h sets a vector and AL names it, here 61h; 35h below reads the same one back.
        // Reading it through dos::getvect as well shows that both ways share one table.
        set.ax = 0x2561;
        set.ptr = reinterpret_cast<void*>(&marker_isr);
        dos_call(set);
        dos::Regs get{};
        get.ax = 0x3561;
        dos_call(get);
        got = get.ptr;
        table = dos::getvect(0x61);
        return 0;
    });
    EXPECT_EQ(got, reinterpret_cast<void*>(&marker_isr));
    EXPECT_EQ(table, &marker_isr);
}

TEST(DosServices, DateAndTimeFollowTheVirtualClockAcrossMidnight) {
    // Starts at 23:59:58.50 on 31 December 2026, weekday 4. Two seconds later it is 00:00:00.50 on
    // 1 January 2027, weekday 5, so one delay carries through every field from seconds to year.
    pc_test::VirtualPc pc({2026, 12, 31, 23, 59, 58, 50, 4});
    dos::Date before{}, after{};
    dos::Time before_time{}, after_time{};
    pc.machine.run_program([&] {
        before = dos::get_date();
        before_time = dos::get_time();
        dos::delay(2000);
        after = dos::get_date();
        after_time = dos::get_time();
        return 0;
    });
    EXPECT_EQ(before.year, 2026);
    EXPECT_EQ(before.month, 12);
    EXPECT_EQ(before.day, 31);
    EXPECT_EQ(before.day_of_week, 4);
    EXPECT_EQ(before_time.hour, 23);
    EXPECT_EQ(before_time.minute, 59);
    EXPECT_EQ(before_time.second, 58);
    EXPECT_EQ(before_time.hundredths, 50);
    EXPECT_EQ(after.year, 2027);
    EXPECT_EQ(after.month, 1);
    EXPECT_EQ(after.day, 1);
    EXPECT_EQ(after.day_of_week, 5);
    EXPECT_EQ(after_time.hour, 0);
    EXPECT_EQ(after_time.minute, 0);
    EXPECT_EQ(after_time.second, 0);
    EXPECT_EQ(after_time.hundredths, 50);
}

TEST(DosServices, EnvironmentLookup) {
    pc_test::VirtualPc pc;
    pc.machine.set_env("COMSPEC", "C:\\COMMAND.COM");
    std::string comspec, lower;
    bool missing = false;
    pc.machine.run_program([&] {
        comspec = dos::getenv("COMSPEC");
        // Variable names are matched without regard to case; a name that was not set gives a null
        // pointer, as the next line checks.
        lower = dos::getenv("comspec");
        missing = dos::getenv("PATH") == nullptr;
        return 0;
    });
    EXPECT_EQ(comspec, "C:\\COMMAND.COM");
    EXPECT_EQ(lower, comspec);
    EXPECT_TRUE(missing);
}

TEST(DosServices, UnknownFunctionSetsCarry) {
    pc_test::VirtualPc pc;
    dos::Regs regs{};
    pc.machine.run_program([&] {
        // The registers start zeroed with carry clear, so both the flag and the error code in AX
        // must come from the call.
        regs.set_ah(0xEE);
        dos_call(regs);
        return 0;
    });
    EXPECT_TRUE(regs.carry);
    EXPECT_EQ(regs.ax, dos::dos_invalid_function);
}

// Appends a word per call, so comparing one string checks the order of the hooks as well as how
// often they ran.
struct CountingHooks : pc::ExecHooks {
    std::string calls;
    void before_exec() override { calls += "before "; }
    void after_exec() override { calls += "after "; }
};

TEST(DosServices, ExecRunsAHostProgramAndReturnsItsExitCode) {
    struct Case {
        const char* program;
        const char* arguments;
        int code;
        uint16_t error;
        const char* hook_calls;
    };
    const Case cases[] = {
        {"true", "", 0, dos::dos_ok, "before after "},
        {"false", "", 1, dos::dos_ok, "before after "},
        {"C:\\NOWHERE\\COMMAND.COM", "", -1, dos::dos_path_not_found, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        pc_test::VirtualPc pc;
        CountingHooks hooks;
        pc.machine.set_exec_hooks(&hooks);
        pc.machine.map_drive('C', ::testing::TempDir());
        uint16_t error = dos::dos_ok;
        int code = 99;
        pc.machine.run_program([&] {
            code = dos::exec(c.program, c.arguments, error);
            return 0;
        });
        EXPECT_EQ(code, c.code);
        // The error value is compared only where exec failed; for a started program the exit code
        // is the result.
        if (c.code < 0) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(hooks.calls, c.hook_calls);
    }
}

}  // namespace

TEST(DosServices, ConsoleOutputKeepsItsTailOnceALongVisitHasWrittenMuch) {
    pc_test::VirtualPc pc;
    constexpr size_t screens = 40;
    std::string screen(4096, 'x');
    pc.machine.run_program([&] {
        // 40 writes of 4096 bytes make 163840, which has to be more than console_output_kept for
        // the log to be cut.
        for (size_t i = 0; i < screens; ++i) write_stdout(screen.c_str());
        write_stdout("\x1b[2JBye");
        return 0;
    });
    const std::string& kept = pc.machine.console_output();
    EXPECT_TRUE(pc.machine.console_output_cut());
    EXPECT_LE(kept.size(), pc::Machine::console_output_kept);
    EXPECT_GE(kept.size(), pc::Machine::console_output_kept / 2);
    // The log keeps the escape sequence as raw bytes, four of them before "Bye". The screen obeys
    // it instead: it clears, and "Bye" stands at the top left.
    EXPECT_EQ(kept.substr(kept.size() - 7), "\x1b[2JBye");
    EXPECT_EQ(pc.machine.row_text(0).substr(0, 4), "Bye ");
}

TEST(DosServices, ConsoleOutputOfSingleCharactersKeepsItsTailToo) {
    pc_test::VirtualPc pc;
    constexpr size_t characters = pc::Machine::console_output_kept + 1000;
    pc.machine.run_program([&] {
        for (size_t i = 0; i < characters; ++i) put_char(char('a' + i % 26));
        return 0;
    });
    const std::string& kept = pc.machine.console_output();
    EXPECT_TRUE(pc.machine.console_output_cut());
    EXPECT_LE(kept.size(), pc::Machine::console_output_kept);
    EXPECT_GE(kept.size(), pc::Machine::console_output_kept / 2);
    std::string tail;
    // A character follows from its position alone, so the expected tail can be rebuilt from the
    // kept length. A log that lost or repeated a character near its end would not match.
    for (size_t i = characters - kept.size(); i < characters; ++i) tail += char('a' + i % 26);
    EXPECT_EQ(kept, tail);
}

TEST(DosServices, ConsoleOutputOfSingleCharactersIsCutOnlyWhenItOverflows) {
    pc_test::VirtualPc pc;
    constexpr size_t full = pc::Machine::console_output_kept;
    bool cut_when_full = true;
    size_t size_when_full = 0;
    pc.machine.run_program([&] {
        for (size_t i = 0; i < full; ++i) put_char(char('a' + i % 26));
        // Read inside the program, while the log is exactly full; the next character is the one
        // that overflows it.
        cut_when_full = pc.machine.console_output_cut();
        size_when_full = pc.machine.console_output().size();
        put_char('!');
        return 0;
    });
    EXPECT_FALSE(cut_when_full);
    EXPECT_EQ(size_when_full, full);
    const std::string& kept = pc.machine.console_output();
    EXPECT_TRUE(pc.machine.console_output_cut());
    EXPECT_GE(kept.size(), full / 2);
    // Strictly less than full: an overflow drops a larger piece from the front, not just one
    // character to make room for the next.
    EXPECT_LT(kept.size(), full);
    EXPECT_EQ(kept.back(), '!');
    // The character before '!' is the last of the fill, at index full - 1, so the cut took nothing
    // from the end.
    EXPECT_EQ(kept[kept.size() - 2], char('a' + (full - 1) % 26));
}

TEST(DosServices, ConsoleOutputIsWholeWhileItIsShort) {
    pc_test::VirtualPc pc;
    pc.machine.run_program([] {
        write_stdout("Error opening system file - X\r\n");
        return 1;
    });
    EXPECT_FALSE(pc.machine.console_output_cut());
    EXPECT_EQ(pc.machine.console_output(), "Error opening system file - X\r\n");
}
