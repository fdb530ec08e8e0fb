// Keys from both keyboards, the line editor, the prompts and Ctrl-Break.
#include "door/console/door_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/console/door_output.h"
#include "door/serial/clock_tick.h"
#include "tests/door/console_session.h"

namespace {

using namespace std::string_literals;

// BIOS key codes of the sysop's keyboard.
namespace key {
// In each code the high byte is the scan code and the low byte the character: 0x1E61 is scan code
// 0x1E with 'a' (0x61). A zero low byte, as in up and alt_h, marks an extended key, which has no
// character. Ctrl-C has the character 3.
constexpr uint16_t a = 0x1E61, b = 0x3062, c = 0x2E63;
constexpr uint16_t enter = 0x1C0D;
constexpr uint16_t up = 0x4800;
constexpr uint16_t alt_h = 0x2300;
constexpr uint16_t ctrl_c = 0x2E03;
}  // namespace key

// Local keys are queued with press, usually before run, while the caller's bytes are sent from
// inside the run body. Results are copied to locals there too, so each check sees what the input
// call itself left behind.
class DoorInputTest : public ConsoleSession {
  protected:
    // The caller types `typed` once the port is open; one door_input (or
    // door_input_retry) reads a line.
    std::string input_line(const std::string& typed, bool retry = false) {
        std::string result;
        run([&] {
            line.send(typed);
            if (retry) {
                door_input_retry();
            } else {
                door_input();
            }
            result = door_state.door_input_buffer;
        });
        return result;
    }

    // Queues the keys at the emulated PC in the order given. Keys pressed before run are already
    // waiting when the door first polls.
    void press(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys) machine.press_key(k);
    }
};

// Both keys are available early, yet 'a' comes first with key_source 1 and 'b' second with
// key_source 2. Only the character is returned for the local key: 0x1E61 comes back as 'a'.
TEST_F(DoorInputTest, TheLocalKeyboardIsPolledFirstThenTheCaller) {
    uint16_t first = 0, second = 0, first_source = 0, second_source = 0;
    press({key::a});
    run([&] {
        line.send("b");
        first = door_wait_key();
        first_source = door_state.key_source;
        second = door_wait_key();
        second_source = door_state.key_source;
    });
    EXPECT_EQ(first, 'a');
    EXPECT_EQ(first_source, 1);
    EXPECT_EQ(second, 'b');
    EXPECT_EQ(second_source, 2);
}

struct EditCase {
    std::string typed;
    const char* line;
    const char* echo;  // what the caller sees of it
};

// The buffer gets the upper-case letter, but the echo keeps the case that was typed. In
// "hello\b\bp" two erases leave "hel", each sent as backspace, space, backspace, and the p makes
// "HELP". The Enter that ends the line is not echoed.
TEST_F(DoorInputTest, TheLineEditorEchoesErasesAndUpperCases) {
    const EditCase cases[] = {
        {"hello\r", "HELLO", "hello"},
        {"hello\b\bp\r", "HELP", "hello\b \b\b \bp"},
        {"\b\bab\r", "AB", "ab"},      // nothing to erase, nothing sent
        {"a\x1b\t\nb\r", "AB", "ab"},  // control bytes are ignored
        {"ab\x7f\x7f\x7f"
         "c\r",
         "C",
         "ab\b \b\b \bc"},                 // DEL erases like Backspace
        {"Mx\xe9\r", "MX\xe9", "Mx\xe9"},  // only a-z change case
        {"\r", "", ""},
        {"ab\0Hcd\r"s, "AB", "ab"},  // a NUL and a scan code act as Enter
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        // Received bytes pile up over the runs of one test, so each case starts from an empty
        // record.
        line.clear_received();
        EXPECT_EQ(input_line(c.typed), c.line);
        EXPECT_EQ(caller_received(), c.echo);
    }
}

// What terminals send for their cursor, editing and function keys.
TEST_F(DoorInputTest, TheCallersKeySequencesAreSwallowedWhole) {
    // In the last case the sequence is given up after its 17 digits: ESC, the bracket and the
    // digits vanish, but the A that would have ended it is taken as a typed letter. In the Linux
    // console case the second bracket does not end the sequence, so the A after it is swallowed as
    // well.
    const EditCase cases[] = {
        {"a\x1b[Db\r", "AB", "ab"},                             // cursor left (CSI D)
        {"a\x1bOPb\r", "AB", "ab"},                             // F1 (SS3 P)
        {"a\x1b[1~\x1b[3~\x1b[6~b\r", "AB", "ab"},              // Home, Delete, PgDn
        {"a\x1b[1;5C\x1b[15;2~b\r", "AB", "ab"},                // with modifiers
        {"a\x1b[[Ab\r", "AB", "ab"},                            // the Linux console's F1
        {"a\x1b\x1b[Ab\r", "AB", "ab"},                         // Esc, then cursor up
        {"a\x1bxb\r", "AXB", "axb"},                            // Alt-x: the ESC alone goes
        {"\x1b[" + std::string(17, '1') + "Ab\r", "AB", "Ab"},  // no key is that long
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        line.clear_received();
        EXPECT_EQ(input_line(c.typed), c.line);
        EXPECT_EQ(caller_received(), c.echo);
    }
}

struct LoneEscapeCase {
    unsigned gap_ms;  // between the ESC and the rest
    const char* line;
};

// "O" after ESC begins a function key's SS3 sequence only when it comes
// right after the ESC.
TEST_F(DoorInputTest, ALoneEscapeIsDroppedAloneOnceNothingFollowsItAtOnce) {
    // With a short gap ESC, "O" and "o" are swallowed as one sequence, which leaves "ps". From 400
    // ms on the ESC stands alone and all of "Oops" is text. The limit therefore lies between 100
    // and 400 ms.
    const LoneEscapeCase cases[] = {{0, "PS"}, {100, "PS"}, {400, "OOPS"}, {2000, "OOPS"}};
    for (const LoneEscapeCase& c : cases) {
        SCOPED_TRACE(c.gap_ms);
        std::string result;
        run([&] {
            line.send("\x1b");
            // The ESC must have arrived before door_getkey polls for it. Otherwise the poll could
            // find nothing, and door_input would meet the ESC only after the gap, together with
            // the letters.
            serial_test::wait_until([] { return serial_byte_waiting() != 0; }, 100);
            door_getkey();  // the ESC
            dos::delay(c.gap_ms);
            line.send("Oops\r");
            door_input();
            result = door_state.door_input_buffer;
        });
        EXPECT_EQ(result, c.line);
    }
}

// A one-key prompt takes Enter, Backspace and the printable keys of the
// caller; a key's sequence and the other control bytes give no key.
TEST_F(DoorInputTest, AOneKeyPromptPassesOverTheCallersControlBytesAndSequences) {
    std::vector<uint16_t> keys;
    run([&] {
        // In order: cursor up, Tab, line feed and 0x01 give nothing, nor does the SS3 sequence
        // ending in S. Then '1' counts, the sequence ending in 24~ is skipped, and Enter,
        // Backspace, DEL and 'q' count. Five waits suffice only if nothing else gets through,
        // since a leaked byte would shift the list.
        line.send("\x1b[A\t\n\x01\x1bOS1\x1b[24~\r\b\x7fq"s);
        for (int i = 0; i < 5; ++i) keys.push_back(door_wait_key());
    });
    EXPECT_EQ(keys, (std::vector<uint16_t>{'1', '\r', '\b', 0x7F, 'q'}));
}

// The line holds 127 characters. The 128th is neither stored nor echoed; a bell goes out in its
// place, once to the caller and once at the PC. Enter still ends the full line.
TEST_F(DoorInputTest, A128thCharacterRingsTheBellAndIsDropped) {
    unsigned bells = machine.bell_count();
    std::string typed(128, 'x');
    EXPECT_EQ(input_line(typed + "\r"), std::string(127, 'X'));
    EXPECT_EQ(caller_received(), std::string(127, 'x') + "\a");
    EXPECT_EQ(machine.bell_count(), bells + 1);
}

// The mask changes only the echo; the buffer still gets the real characters. The "w" is shown as a
// star and erased like any other character, and the "1" then puts a second star in its place.
TEST_F(DoorInputTest, AnEchoMaskIsShownInPlaceOfEachCharacter) {
    std::string result;
    run([&] {
        line.send("pw\b1\r");
        door_state.echo_mask = '*';
        door_input();
        result = door_state.door_input_buffer;
    });
    EXPECT_EQ(result, "P1");
    EXPECT_EQ(caller_received(), "**\b \b*");
    EXPECT_EQ(local_row(1).substr(0, 3), "** ");
}

// Cursor up has no use at the PC here, so it ends the line without Enter and sets ext_key_local.
// door_input hands back the "AB" typed so far, while door_input_retry throws such a line away and
// reads another.
TEST_F(DoorInputTest, AnUnusedLocalExtendedKeyEndsTheLineAndARetryReadsItAgain) {
    press({key::a, key::b, key::up});
    std::string first;
    uint16_t extended = 0;
    run([&] {
        door_input();
        first = door_state.door_input_buffer;
        extended = door_state.ext_key_local;
    });
    EXPECT_EQ(first, "AB");
    EXPECT_EQ(extended, 1);

    line.clear_received();
    // The retry drops "ab" at the cursor key and starts over with "c". The dropped text is not
    // erased from either screen, so "abc" stays visible although the line is only "C".
    press({key::a, key::b, key::up, key::c, key::enter});
    EXPECT_EQ(input_line("", true), "C");
    EXPECT_EQ(caller_received(), "abc");
    EXPECT_EQ(local_row(1).substr(0, 4), "abc ");
}

TEST_F(DoorInputTest, ARetryStopsWhenTheRunEndsWithTheExtendedKey) {
    // The time check may end the run in the very poll that brought the key.
    press({key::a, key::up});
    std::string result;
    run([&] {
        // Leaves "A" in the buffer and the extended-key flag set, so the retry below starts from a
        // stale line. With door_abort up it has to return, and with an empty buffer instead of the
        // old "A".
        door_input();
        door_state.door_abort = 1;
        door_input_retry();
        result = door_state.door_input_buffer;
        door_state.door_abort = 0;
    });
    EXPECT_EQ(result, "");
}

TEST_F(DoorInputTest, ALineEndedByALocalExtendedKeyAsTheRunEndsIsStillDiscarded) {
    // The clock tick cuts the run off in the very wait that brings the key.
    press({key::a});
    bool pressed = false;
    machine.add_observer([&] {
        // The echoed "a" shows that the editor has taken the first key and is waiting for the
        // next. Abort flag and cursor key then arrive together. The pressed flag keeps this to one
        // time, as the received text stays "a" afterwards.
        if (!pressed && caller_received() == "a") {
            pressed = true;
            door_state.door_abort = 1;
            machine.press_key(key::up);
        }
    });
    // Starts as a text the door never produces, so the empty result must have been copied from the
    // buffer.
    std::string result = "unread";
    uint16_t extended = 0;
    run([&] {
        door_input_retry();
        result = door_state.door_input_buffer;
        extended = door_state.ext_key_local;
        door_state.door_abort = 0;
    });
    EXPECT_EQ(extended, 1);
    EXPECT_EQ(result, "");
}

// Unlike a local extended key, NUL and a scan code from the caller end the line for good: the
// retry returns "AB" and does not read on.
TEST_F(DoorInputTest, ACallersExtendedKeyEndsTheLineEvenUnderRetry) {
    uint16_t left_over = 0;
    std::string result;
    run([&] {
        line.send("ab\0Hcd\r"s);
        door_input_retry();
        result = door_state.door_input_buffer;
        // The bytes of "cd" and its Enter are still waiting, which shows that no second line was
        // begun.
        left_over = serial_byte_waiting();
    });
    EXPECT_EQ(result, "AB");
    EXPECT_NE(left_over, 0);
}

// After NUL and 14 the "X" is used up as a scan code and ends the first line. It must not turn up
// as text, so the second line is "CD" and not "XCD".
TEST_F(DoorInputTest, AfterANulAnd14TheNextByteIsTakenAsTheScanCode) {
    std::string first, second;
    run([&] {
        line.send("ab\0\x0e"
                  "Xcd\r"s);
        door_input();
        first = door_state.door_input_buffer;
        door_input();
        second = door_state.door_input_buffer;
    });
    EXPECT_EQ(first, "AB");
    EXPECT_EQ(second, "CD");
}

// Alt-H is handled on the way and never reaches the editor as an ending key, in contrast to cursor
// up. The "a" before it is kept and the "b" joins it.
TEST_F(DoorInputTest, ASysopKeyThatIsTakenLeavesTheLineGoingOn) {
    press({key::a, key::alt_h, key::b, key::enter});
    EXPECT_EQ(input_line(""), "AB");
}

struct MoreCase {
    const char* answer;
    uint16_t caller_stop;
    uint16_t result;
};

TEST_F(DoorInputTest, TheMoreQuestionReadsNonStopContinueOrStop) {
    // NS counts only at the very start of the line, with anything after it: " ns" is read as a
    // plain N and stops. An answer with neither N nor NS continues. A pending caller_stop turns
    // "y" into a stop, but an empty answer still continues and NS still wins.
    const MoreCase cases[] = {
        {"ns\r", 0, more_nonstop},
        {"nsx\r", 0, more_nonstop},
        {" ns\r", 0, more_stop},
        {"no\r", 0, more_stop},
        {"n\r", 0, more_stop},
        {"y\r", 0, more_continue},
        {"x\r", 0, more_continue},
        {"\r", 0, more_continue},
        {";;;\r", 0, more_continue},
        {"y\r", 1, more_stop},
        {"\r", 1, more_continue},
        {"ns\r", 1, more_nonstop},
    };
    for (const MoreCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << testing::PrintToString(c.answer) << " stop " << c.caller_stop);
        uint16_t result = 99, stop_after = 99;
        run([&] {
            line.send(c.answer);
            door_state.caller_stop = c.caller_stop;
            result = door_more_prompt();
            stop_after = door_state.caller_stop;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(stop_after, 0);  // the request has been acted on
    }
}

TEST_F(DoorInputTest, TheMoreQuestionIsErasedWithItsAnswerAndTheColourComesBack) {
    run([&] {
        line.send("y\r");
        door_set_color(color_light_red);
        door_puts("x");
        door_more_prompt();
        door_puts("z");
    });
    const std::string question =
        "\x1b[1;33mMore: \x1b[1;32m (Enter) or (Y)es, (N)o, (NS)nonstop? \x1b[1;31m";
    std::string erase;
    // The question shows 44 characters, "More: " with 6 and the rest with 38, and the answer adds
    // one. Colour sequences take no room on the screen and are not counted.
    for (int i = 0; i < 45; ++i) erase += "\b \b";
    EXPECT_EQ(caller_received(), "\x1b[1;31mx" + question + "y" + erase + "z");
    // The erasing stops right behind the "x", so the "z" lands next to it, and in light red again.
    EXPECT_EQ(local_row(1), padded("xz"));
    EXPECT_EQ(local_attribute(1, 2), 0x0C);
}

TEST_F(DoorInputTest, WordsAreTakenOneByOneUntilTheLineIsUsedUp) {
    std::vector<std::string> words;
    std::vector<uint16_t> results;
    run([&] {
        line.send("  ab;cd  ;e\r");
        line.send("next\r");
        door_input();
        // Blanks and semicolons, also several in a row, separate words and give no empty ones.
        // After the third word each further call returns 0 and empties the buffer.
        for (int i = 0; i < 5; ++i) {
            results.push_back(door_next_param());
            words.push_back(door_state.door_param_buffer);
        }
        // A new line starts again at its first word, though the previous one was used up.
        door_input();
        results.push_back(door_next_param());
        words.push_back(door_state.door_param_buffer);
    });
    EXPECT_EQ(results, (std::vector<uint16_t>{1, 1, 1, 0, 0, 1}));
    EXPECT_EQ(words, (std::vector<std::string>{"AB", "CD", "E", "", "", "NEXT"}));
}

// With door_abort already set, the wait returns 1 and not 'k', yet its single poll has taken the
// byte off the line.
TEST_F(DoorInputTest, AWaitPollsOnceMoreWhenTheRunIsAlreadyEnding) {
    uint16_t result = 0, waiting_after = 1;
    run([&] {
        line.send("k");
        door_state.door_abort = 1;
        result = door_wait_key();
        waiting_after = serial_byte_waiting();
        door_state.door_abort = 0;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(waiting_after, 0);
}

TEST_F(DoorInputTest, CtrlBreakOrCtrlCAtThePcEndsTheRunAndTheProgramGoesOn) {
    for (bool ctrl_break : {true, false}) {
        SCOPED_TRACE(ctrl_break ? "Ctrl-Break" : "Ctrl-C");
        bool went_on = false;
        uint16_t abort_before = 99;
        int code = run([&] {
            // Shows that the flag is clear when the body starts, so in the second round it is not
            // left over from the first.
            abort_before = door_state.door_abort;
            if (ctrl_break) {
                machine.press_ctrl_break();
            } else {
                machine.press_key(key::ctrl_c);
            }
            door_set_color(color_yellow);  // DOS character output notices it
            went_on = true;
        });
        EXPECT_EQ(abort_before, 0);
        EXPECT_EQ(door_state.door_abort, 1);
        EXPECT_EQ(door_state.exit_reason, 3) << "as the sysop's exit key";
        EXPECT_TRUE(went_on);
        EXPECT_EQ(code, 0);
    }
}

TEST_F(DoorInputTest, CtrlBreakEndsAKeyWaitAtOnceAndDosStillSeesIt) {
    bool pressed = false;
    machine.add_observer([&] {
        // By then door_wait_key is already waiting, as nothing else in the body takes time. An end
        // before six seconds means that the break itself woke it, not some later timeout.
        if (!pressed && clock.now() > 5 * pc::nanos_per_second) {
            pressed = true;
            machine.press_ctrl_break();
        }
    });
    uint16_t result = 0;
    pc::Nanos ended = 0;
    int code = run([&] {
        result = door_wait_key();
        ended = clock.now();
        // Clears what the break has set. The 1 found after the run must therefore come from DOS
        // acting on the same break at the next output.
        door_state.door_abort = 0;
        door_set_color(color_yellow);  // DOS acts on the break it was told of
    });
    EXPECT_EQ(result, 1);
    EXPECT_LT(ended, 6 * pc::nanos_per_second);
    EXPECT_EQ(door_state.door_abort, 1);
    EXPECT_EQ(code, 0);
}

TEST_F(DoorInputTest, ALostCarrierEndsTheLineWithWhatWasTyped) {
    machine.add_observer([&] {
        // Waits for the echo of both letters so that they are in the buffer before the carrier
        // drops. No Enter is sent, so only the loss can end the line.
        if (caller_received() == "ab") line.set_carrier(false);
    });
    std::string result;
    run([&] {
        line.send("ab");
        door_input();
        result = door_state.door_input_buffer;
    });
    EXPECT_EQ(result, "AB");
    EXPECT_EQ(door_state.door_abort, 1);
    EXPECT_EQ(door_state.exit_reason, 1);
}

TEST_F(DoorInputTest, TheInactivityLimitEndsAWaitAfterItsMinutes) {
    uint16_t result = 0;
    run([&] {
        door_set_inactivity(1, 2);
        result = door_wait_key();
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(door_state.exit_reason, 2);
    // The wait must last the full two minutes. The upper bound allows the check up to another
    // minute to notice.
    EXPECT_GE(clock.now(), 2 * 60 * pc::nanos_per_second);
    EXPECT_LT(clock.now(), 3 * 60 * pc::nanos_per_second);
}

}  // namespace
