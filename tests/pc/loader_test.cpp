// The loader: fresh program data per run, exit handlers, exit codes and the time limit.
#include <gtest/gtest.h>

#include <functional>

#include <string>

#include "pc/dos.h"
#include "tests/pc/virtual_pc.h"

namespace {

// Runs small programs on a virtual PC and checks what run_program gives back: the exit code, and
// the trace that programs and exit handlers append to one shared string. The first test relies on
// the marked program data being set afresh for each run, while the trace is an ordinary global
// that outlives runs, so tests clear it before use. Later tests cover the time limit, which
// machine a dos call acts on, and the death of calls made while no program runs.
struct Counters {
    int runs;
    char name[8];
};
PROGRAM_DATA constinit Counters counters{0, "fresh"};
PROGRAM_DATA constinit int zeroed = 0;

std::string order;

// Returns 11 only from fresh data: 1 run plus 10. Data kept from an earlier run would give 2 + 20
// = 22. The trace gains a "!" if argv[argc] is not null, so it also checks the terminator.
int counting_main(int argc, char** argv) {
    ++counters.runs;
    zeroed += 10;
    counters.name[0] = 'F';
    order +=
        std::to_string(argc) + argv[0] + (argc > 1 ? argv[1] : "") + (argv[argc] ? "!" : "") + " ";
    return counters.runs + zeroed;
}

TEST(Loader, EveryRunStartsWithTheProgramDataAsLoaded) {
    order.clear();
    // Were this value to leak into the run, the result would be 51 + 10 = 61.
    counters.runs = 50;  // changed outside any run: not what a program loads
    pc_test::VirtualPc pc;
    EXPECT_EQ(pc.machine.run_program(&counting_main, {"DOOR.EXE", "CFG"}), 11);
    EXPECT_EQ(pc.machine.run_program(&counting_main, {"DOOR.EXE"}), 11);
    pc_test::VirtualPc other;
    EXPECT_EQ(other.machine.run_program(&counting_main, {"DOOR.EXE"}), 11);
    // What the last run wrote stays readable after it ends; the reset belongs to the start of a
    // run.
    EXPECT_EQ(std::string(counters.name), "Fresh");
    EXPECT_EQ(order, "2DOOR.EXECFG 1DOOR.EXE 1DOOR.EXE ");
}

void first_handler() { order += "first "; }
void second_handler() { order += "second "; }
// Exits while exit handlers are already running: its 9 replaces the program's code, and the
// handlers still waiting run once each.
void exiting_handler() {
    order += "exiting ";
    dos::exit(9);
}

void inner_exit() { dos::exit(3); }
void outer_exit() {
    std::string on_the_stack = "unwound";
    inner_exit();
    // Would show up in the trace if dos::exit ever returned to its caller.
    order += "not reached ";
}

struct ExitCase {
    const char* name;
    std::function<int()> body;
    int code;
    const char* order;
};

TEST(Loader, ExitHandlersRunLastFirstOnEveryWayOut) {
    const ExitCase cases[] = {
        {"return",
         [] {
             dos::atexit(&first_handler);
             dos::atexit(&second_handler);
             return 4;
         },
         4,
         "second first "},
        {"exit from deep inside",
         [] {
             dos::atexit(&first_handler);
             outer_exit();
             return 0;
         },
         3,
         "first "},
        {"int 21h 4Ch",
         [] {
             dos::atexit(&first_handler);
             dos::Regs regs{};
             // AH = 4Ch selects terminate and AL = 2Ah is the exit code.
             regs.ax = 0x4C2A;
             dos::int86(0x21, regs);
             return 0;
         },
         0x2A,
         "first "},
        {"a handler that exits",
         [] {
             dos::atexit(&first_handler);
             dos::atexit(&exiting_handler);
             return 1;
         },
         9,
         "exiting first "},
        {"code above 255", [] { return 0x1FE; }, 0xFE, ""},
    };
    // Only the low byte of a returned code survives, so 0x1FE comes back as 0xFE.
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        order.clear();
        pc_test::VirtualPc pc;
        EXPECT_EQ(pc.machine.run_program(c.body), c.code);
        EXPECT_EQ(order, c.order);
        order.clear();
        // A second run on the same machine, with the trace cleared, would expose any handler left
        // registered.
        EXPECT_EQ(pc.machine.run_program([] { return 0; }), 0);
        EXPECT_EQ(order, "") << "handlers belong to the run that registered them";
    }
}

TEST(Loader, VirtualTimeLimitEndsAProgramThatWaitsForever) {
    pc_test::VirtualPc pc;
    pc.machine.set_virtual_time_limit(30 * pc::nanos_per_second, 77);
    order.clear();
    int code = pc.machine.run_program([] {
        dos::atexit(&first_handler);
        dos::Regs regs{};
        dos::int86(0x16, regs);  // waits for a key nobody presses
        return 0;
    });
    EXPECT_EQ(code, 77);
    EXPECT_EQ(order, "first ");
    // The wait ends exactly at the limit, not at some later step of the clock.
    EXPECT_EQ(pc.clock.now(), 30 * pc::nanos_per_second);
}

TEST(Loader, CurrentIsTheMachineRunningTheProgram) {
    pc_test::VirtualPc first;
    // Built last but never run, so a lookup that picked the newest machine would fail here.
    pc_test::VirtualPc second;
    pc::Machine* seen = nullptr;
    first.machine.run_program([&] {
        seen = &pc::Machine::current();
        return 0;
    });
    EXPECT_EQ(seen, &first.machine);
}

TEST(Loader, ACallWithNoProgramRunningIsAHardError) {
    pc_test::VirtualPc built;  // built, but running nothing
    // The death assertion runs its statement in a child process, so the checks after it still
    // execute.
    EXPECT_DEATH(dos::getvect(0x1C), "no program running");
    // INT, the interrupt guard and a driver's port accesses reach the
    // machine's first part alone; they say so too.
    dos::Regs regs;
    EXPECT_DEATH(dos::int86(0x10, regs), "no program running");
    EXPECT_DEATH({ dos::InterruptGuard guard; }, "no program running");
    EXPECT_DEATH(dos::inportb(0x3FA), "no program running");
    EXPECT_DEATH(dos::outportb(0x3F9, 0x02), "no program running");
}

TEST(Loader, ATestNamesTheMachineItsCallsActOn) {
    pc_test::VirtualPc first;
    pc_test::VirtualPc second;
    dos::Isr first_vector = nullptr, second_vector = nullptr;
    {
        // A scope lets dos calls reach this machine without a running program, until the block
        // closes.
        pc::Machine::Scope scope(first.machine);
        dos::setvect(0x60, [](dos::Regs&) {});
        first_vector = dos::getvect(0x60);
    }
    {
        pc::Machine::Scope scope(second.machine);
        second_vector = dos::getvect(0x60);
    }
    EXPECT_NE(first_vector, nullptr);
    EXPECT_NE(second_vector, first_vector) << "the second machine has its own vectors";
    EXPECT_DEATH(dos::getvect(0x60), "no program running") << "the scopes are over";
    dos::Regs regs;
    EXPECT_DEATH(dos::int86(0x60, regs), "no program running") << "the scopes are over";
}

}  // namespace
