// The sysop's chat with the caller: both sides on both screens, only the sysop's ESC ends it.
#include "door/sysop/chat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/serial/clock_tick.h"
#include "tests/door/sysop_session.h"

namespace sysop_test {
namespace {

using pest_test::Scenario;
namespace key = pest_test::key;

const char chat_start[] = "Press (ESC) to end chat mode. Sysop chat active.";
const char chat_end[] = "Sysop chat ended.";

// The script is laid down first and plays once run_door starts the door. Waiting for each text
// before the next keys keeps the two typists in turn, so the rows are predictable: heading on 1,
// the caller's AB on 2, the sysop's hi on 3.
TEST(Chat, BothSidesTypeOnBothScreensAndOnlyTheSysopsEscEndsIt) {
    Scenario s;
    std::vector<uint16_t> keys;
    s.sysop_presses(key::f10)
        .wait_for_caller_text(chat_start)
        .caller_types("AB\r")
        .wait_for_local_text("AB")
        .sysop_types("hi\r")
        .wait_for_caller_text("hi")
        .then([&] {
            // The start text is 48 characters, so 49 takes in the blank after it and shows that
            // nothing was typed onto the heading's row.
            for (const std::string& row : {s.local_row(1), s.caller_screen().row_text(1)})
                EXPECT_EQ(row.substr(0, 49), std::string(chat_start) + " ");
            for (const std::string& row : {s.local_row(2), s.caller_screen().row_text(2)})
                EXPECT_EQ(row.substr(0, 3), "AB ");
            for (const std::string& row : {s.local_row(3), s.caller_screen().row_text(3)})
                EXPECT_EQ(row.substr(0, 3), "hi ");
            // Both carriage returns have moved on a row, which leaves the cursor at the start of
            // row 4. The caller's ESC is looked for in that cell next.
            EXPECT_EQ(s.caller_screen().cursor_row(), 4);
            EXPECT_EQ(s.caller_screen().cursor_column(), 1);
        })
        // The caller's ESC is shown like any other byte and ends nothing.
        .caller_types("\x1b")
        .wait_until("the caller's ESC shown", [&] { return s.local_char(4, 1) == 0x1B; })
        .sysop_types("ok")
        .wait_for_local_text("ok")
        .sysop_presses(key::escape)
        .wait_for_caller_text(chat_end)
        .sysop_types("q");
    EXPECT_EQ(run_door(s, DropFileKind::door_sys, nothing, keys), 0);
    // The final q ends the application without being recorded, so an empty list is what a run with
    // no other keys leaves.
    EXPECT_TRUE(keys.empty());  // none of the chat's keys reached the application
    EXPECT_EQ(s.local_row(2).substr(0, 18), "Sysop chat ended. ");
    // The sysop's ESC clears the chat from the screen; the end text then stands alone on row 2.
    EXPECT_FALSE(s.local_contains("AB"));
    EXPECT_EQ(s.local_row(25).substr(45, 10), "ALT-H=Help");
}

TEST(Chat, F10InsideTheChatOpensASecondOneThatTheNextEscCloses) {
    Scenario s;
    std::vector<uint16_t> keys;
    // After the second F10 the script waits a fixed second, because the start text is already on
    // the screen and waiting for it would prove nothing. The z shows that the outer chat still
    // takes keys after the first ESC, and its disappearance marks the second close.
    s.sysop_presses(key::f10)
        .wait_for_local_text(chat_start)
        .sysop_presses(key::f10)
        .wait_for(pest_test::seconds(1))
        .sysop_presses(key::escape)
        .wait_for_local_text(chat_end)
        .sysop_types("z")
        .wait_for_local_text("z")
        .then([&] { EXPECT_EQ(door_state.door_abort, 0); })
        .sysop_presses(key::escape)
        .wait_until("the outer chat closed", [&] { return !s.local_contains("z"); })
        .caller_types("1")
        .wait_for(pest_test::seconds(1))
        .sysop_types("q");
    EXPECT_EQ(run_door(s, DropFileKind::pcboard_sys, nothing, keys), 0);
    // The braces make a list of one key, the caller's 1 typed after both chats had closed. The z
    // went to the outer chat.
    EXPECT_EQ(keys, std::vector<uint16_t>{'1'});
    EXPECT_TRUE(s.caller_screen().contains(chat_end));
}

// The chat polls only the two keyboards: the time check and the minute
// refresh wait until it is over.
TEST(Chat, NeitherTheTimeLimitNorTheMinuteRefreshActsDuringTheChat) {
    Scenario s;
    std::vector<uint16_t> keys;
    s.sysop_presses(key::f10)
        .wait_for_local_text(chat_start)
        .wait_for(pest_test::seconds(100))
        .sysop_types("a")
        .wait_for(pest_test::seconds(100))
        .then([&] {
            EXPECT_EQ(door_state.door_abort, 0);
            // By now 200 seconds have passed, so a minute refresh would have moved the time on
            // from 14:05.
            EXPECT_EQ(s.local_row(24).substr(68, 5), "14:05");
        })
        .sysop_presses(key::escape);
    // One minute left: used up long before the chat ends.
    EXPECT_EQ(run_door(
                  s, DropFileKind::pcboard_sys, [] { door_state.minutes_left_at_start = 1; }, keys),
              4);
    EXPECT_TRUE(s.local_contains(chat_end));
    // The two waits alone make 200 seconds: the one-minute limit took effect after the chat, not
    // in the middle of it.
    EXPECT_GE(s.clock().now(), pest_test::seconds(200));
    EXPECT_TRUE(keys.empty());
}

TEST(Chat, CarrierLossInactivityAndCtrlBreakEndTheChatAndTheRun) {
    struct Case {
        const char* name;
        std::function<void(Scenario&)> end;
        int exit_reason;
        pc::Nanos within;
    } cases[] = {
        {"carrier lost",
         [](Scenario& s) { s.line().set_carrier(false); },
         1,
         pest_test::seconds(10)},
        {"inactivity", [](Scenario&) {}, 2, pest_test::minutes(4)},
        // The sysop's own key ends the visit as his exit key does.
        {"Ctrl-Break",
         [](Scenario& s) { s.machine().press_ctrl_break(); },
         3,
         pest_test::seconds(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        std::vector<uint16_t> keys;
        // The case's event strikes with the chat open. For inactivity it does nothing, and the
        // silence itself runs into the limit set through door_set_inactivity.
        s.sysop_presses(key::f10).wait_for_local_text(chat_start).then([&] { c.end(s); });
        EXPECT_EQ(run_door(
                      s, DropFileKind::pcboard_sys, [] { door_set_inactivity(1, 3); }, keys),
                  c.exit_reason);
        EXPECT_EQ(door_state.door_abort, 1);
        EXPECT_TRUE(s.local_contains(chat_end));
        EXPECT_TRUE(s.local_contains(chat_start));  // the screen was not cleared at the end
        // The bound is on virtual time and shows that the chat gave way to the event rather than
        // to some later limit.
        EXPECT_LT(s.clock().now(), c.within);
    }
}

}  // namespace
}  // namespace sysop_test
