// door_exit: PCBOARD.SYS handed back, the exit text for the reason, the hang-up, the drain.
#include <gtest/gtest.h>

#include <string>

#include "door/console/caller_window.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "door/lifecycle/time_keeping.h"
#include "pc/dos.h"
#include "tests/door/drop_file_builders.h"
#include "tests/support/scenario.h"

namespace {

using drop_files::PcboardRecord;
using pest_test::minutes;
using pest_test::Scenario;
using pest_test::seconds;

// Relative to the present reading, so a test can add time in the middle of a run without knowing
// when the run began.
void advance(Scenario& s, pc::Nanos by) { s.clock().advance_to(s.clock().now() + by); }

// A whole run from C:\`name`: door_init, `during`, door_exit.
template <typename During>
int run_door(Scenario& s, const std::string& name, During during) {
    // Stays -1 if the program ends before door_init returns, so a comparison with 0 then fails
    // too.
    int code = -1;
    s.run([&] {
        // door_init upper-cases the path in place, so it needs a writable string of its own and
        // not the caller's `name`.
        std::string path = "C:\\" + name;
        code = door_init(path.data(), "");
        // After a failed start neither `during` nor door_exit runs. The program's own exit code is
        // dropped; the caller gets door_init's code.
        if (code != 0) return 1;
        during();
        door_exit();
        return 0;
    });
    return code;
}

// 20 minutes in the door and 3 credit minutes added, then `exit_reason`.
std::string hand_back(Scenario& s, const PcboardRecord& record, ExitReason exit_reason) {
    // The file is read back after the program has ended, so the result is what door_exit left on
    // the disk. The credit goes through add_time_credit and the reason is set last, just before
    // door_exit acts on it.
    s.write_file("PCBOARD.SYS", record.bytes);
    EXPECT_EQ(run_door(s,
                       "PCBOARD.SYS",
                       [&] {
                           advance(s, minutes(20));
                           add_time_credit(3);
                           door_state.exit_reason = exit_reason;
                       }),
              0);
    return s.read_file("PCBOARD.SYS");
}

TEST(DoorExit, HandsBackANewerPcboardSysWithMinutesLeftAndCredit) {
    Scenario s;
    PcboardRecord record = drop_files::newer_pcboard().text(18, "Local");
    PcboardRecord expected = record;
    // The record starts with 60 minutes and a credit of 5: 60 - 20 = 40 goes to offset 109 and 5 +
    // 3 = 8 to offset 78. The whole file is compared, so a change to any other byte fails the test
    // as well.
    expected.word(109, 40).word(78, 5 + 3);
    EXPECT_EQ(hand_back(s, record, exit_normal), expected.bytes);
}

TEST(DoorExit, HandsBackAnOlderPcboardSysWithItsCreditAt119) {
    Scenario s;
    PcboardRecord record = drop_files::older_pcboard().text(10, "Loca");
    PcboardRecord expected = record;
    // Here the credit of 7 becomes 10 at offset 119. No minutes are patched into `expected`, so
    // the 20 minutes spent must leave the rest of the older record as it was.
    expected.word(119, 7 + 3);
    EXPECT_EQ(hand_back(s, record, exit_normal), expected.bytes);
}

TEST(DoorExit, ALogOffBlanksBytes9To127) {
    Scenario s;
    PcboardRecord record = drop_files::newer_pcboard().text(18, "Local");
    std::string back = hand_back(s, record, exit_hang_up);
    ASSERT_EQ(back.size(), record.bytes.size());
    EXPECT_EQ(back.substr(0, 9), record.bytes.substr(0, 9));
    // 119 bytes from offset 9 end at 127. The checks on bytes 0 to 8 and on byte 128 pin both
    // edges of the blanked stretch.
    EXPECT_EQ(back.substr(9, 119), std::string(119, ' '));
    EXPECT_EQ(back[128], record.bytes[128]);
}

TEST(DoorExit, ALineDropFileIsNeverWrittenBack) {
    Scenario s;
    // COM0: makes the call a local one, so no port takes part. Five minutes pass in the door,
    // which would show in the file if the time were written back.
    std::string text = drop_files::crlf_lines(drop_files::door_sys_lines(52, {{1, "COM0:"}}));
    s.write_file("DOOR.SYS", text);
    EXPECT_EQ(run_door(s, "DOOR.SYS", [&] { advance(s, minutes(5)); }), 0);
    EXPECT_EQ(s.read_file("DOOR.SYS"), text);
}

TEST(DoorExit, ShowsTheTextForEachReasonToTheCallerAndTheLocalScreen) {
    // `text` is the exact run of bytes for the caller, while `local` leaves out the line ends, the
    // bell and trailing blanks, which do not show as text on a screen. A null `local` skips the
    // screen check.
    struct Case {
        uint8_t reason;
        const char* text;
        const char* local;  // what the local screen shows of it
    };
    const Case cases[] = {
        {0, "Returning to system, Please wait...      \r\n", "Returning to system, Please wait..."},
        {1, "\r\n\aCARRIER LOST!!", "CARRIER LOST!!"},
        {2,
         "\r\n\aAutomatic disconnect, Keyboard Timeout!",
         "Automatic disconnect, Keyboard Timeout!"},
        {3,
         "\r\n\aSysop has requested your return to the board...",
         "Sysop has requested your return"},
        {4, "\r\n\a Returning to system, time Expired!", " Returning to system, time Expired!"},
        {5, "Thanks for calling ...                   \r\n", "Thanks for calling ..."},
        {6, "", nullptr},  // no text of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        Scenario s;
        s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
        std::string before_exit;
        EXPECT_EQ(run_door(s,
                           "DOOR.SYS",
                           [&] {
                               door_state.exit_reason = ExitReason(c.reason);
                               // Copied as the last act before door_exit, so its length marks
                               // where the exit output begins in the received bytes.
                               before_exit = s.line().received();
                           }),
                  0);
        // The caller takes colour: the exit colour goes first.
        EXPECT_EQ(s.line().received().substr(before_exit.size()),
                  std::string("\r\n") + door_color_table[color_light_magenta] + c.text);
        if (c.local != nullptr) {
            EXPECT_TRUE(s.local_contains(c.local));
        }
    }
}

struct CallerWindowCase {
    const char* what;
    Flag ansi_control;
    bool carrier_lost;
    std::string given;   // when the window opens
    std::string at_end;  // after the exit text
};

// GoogleTest finds this by the parameter's type and prints the case's name in a failure, where it
// would otherwise dump the struct's bytes.
void PrintTo(const CallerWindowCase& c, std::ostream* out) { *out << c.what; }

class CallerWindow : public ::testing::TestWithParam<CallerWindowCase> {};

// The caller's terminal scrolls on the local window's rows while the door
// runs; after the exit text it has its whole screen again, the cursor where
// the text left it, for the board's next line.
TEST_P(CallerWindow, IsGivenWithAnsiControlAndTakenBackAfterTheExitText) {
    const CallerWindowCase& c = GetParam();
    Scenario s;
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
    std::string given, before_exit;
    EXPECT_EQ(run_door(s,
                       "DOOR.SYS",
                       [&] {
                           door_state.ansi_control = c.ansi_control;
                           // Drops the bytes of the start, so that `given` holds just what opening
                           // the window sent.
                           s.line().clear_received();
                           door_open_caller_window();
                           given = s.line().received();
                           // Set after the window was opened: the caller's terminal still has the
                           // window, yet the expected output is empty because nothing more goes to
                           // a lost line.
                           if (c.carrier_lost) door_state.carrier_lost = 1;
                           before_exit = s.line().received();
                       }),
              0);
    EXPECT_EQ(given, c.given);
    const std::string exit_text = std::string("\r\n") + door_color_table[color_light_magenta] +
                                  "Returning to system, Please wait...      \r\n";
    EXPECT_EQ(s.line().received().substr(before_exit.size()),
              c.carrier_lost ? "" : exit_text + c.at_end);
}

// ESC 7 saves the cursor, ESC [ r gives back the full screen and sends the cursor home, and ESC 8
// puts it where the text left it. The literals are split because a hex escape takes in the hex
// digits after it: \x1b7 would be read as one character.
const CallerWindowCase caller_window_cases[] = {
    {"ansi_control",
     1,
     false,
     "\x1b[1;23r",
     "\x1b"
     "7\x1b[r\x1b"
     "8"},
    {"no_ansi_control", 0, false, "", ""},
    {"carrier_lost", 1, true, "\x1b[1;23r", ""},
};

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Callers, CallerWindow, ::testing::ValuesIn(caller_window_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// DTR as the door drove it, and when the caller's line last took a byte.
struct LineWatch {
    // A negative time means not seen yet. The observer fills in a field only while it is negative,
    // so later changes of the line do not overwrite the first.
    pc::Nanos dtr_dropped = -1;
    pc::Nanos dtr_raised = -1;
    pc::Nanos command_seen = -1;
};

TEST(DoorExit, AfterALostCarrierTheTextIsLocalAndTheModemIsHungUpWhenAsked) {
    for (Flag offhook : {Flag(0), Flag(1)}) {
        SCOPED_TRACE(offhook);
        Scenario s;
        s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
        LineWatch watch;
        bool dtr_was = true;
        // The observer compares DTR with its last state to catch the edges as the machine runs. On
        // the rise it brings the carrier back, so the modem can take the command that follows.
        s.machine().add_observer([&] {
            pc::Nanos now = s.clock().now();
            bool dtr = s.line().dtr();
            if (dtr_was && !dtr && watch.dtr_dropped < 0) watch.dtr_dropped = now;
            if (!dtr_was && dtr && watch.dtr_raised < 0) {
                watch.dtr_raised = now;
                // A modem in command mode takes the command whatever its carrier.
                s.line().set_carrier(true);
            }
            dtr_was = dtr;
            const std::string& got = s.line().received();
            // The size is tested first because the offset is unsigned and would wrap with fewer
            // than five bytes received.
            if (watch.command_seen < 0 && got.size() >= 5 &&
                got.compare(got.size() - 5, 5, "ATH1\r") == 0)
                watch.command_seen = now;
        });
        std::string before_loss;
        EXPECT_EQ(run_door(s,
                           "DOOR.SYS",
                           [&] {
                               door_state.offhook_after_carrier_loss = offhook;
                               before_loss = s.line().received();
                               s.line().set_carrier(false);
                               // Gives the door up to 200 delays of 100 ms, 20 seconds, to notice
                               // the loss by itself; the loop ends as soon as carrier_lost is set.
                               for (int i = 0; i < 200 && door_state.carrier_lost == 0; ++i)
                                   dos::delay(100);
                               ASSERT_EQ(door_state.carrier_lost, 1);
                               door_state.exit_reason = exit_normal;  // the application's normal end
                           }),
                  0);
        // The application asked for a normal end, but door_exit puts carrier loss in its place.
        // This is why the local screen shows that text.
        EXPECT_EQ(door_state.exit_reason, 1);
        EXPECT_TRUE(s.local_contains("CARRIER LOST!!"));
        if (offhook == 0) {
            EXPECT_EQ(s.line().received(), before_loss);
            // Still at its starting -1: without offhook_after_carrier_loss the modem is left
            // alone.
            EXPECT_LT(watch.dtr_dropped, 0);
            continue;
        }
        EXPECT_EQ(s.line().received(), before_loss + "ATH1\r");
        ASSERT_GE(watch.dtr_dropped, 0);
        // The sequence in seconds from the drop: DTR rises again at 2 and the command is out at 3,
        // one second after the rise. The tolerances leave room for the steps in which the observer
        // sees the line.
        EXPECT_NEAR(double(watch.dtr_raised - watch.dtr_dropped) / pc::nanos_per_second, 2.0, 0.06);
        // The command's last byte may leave after the last wait of the run.
        pc::Nanos command_sent = watch.command_seen >= 0 ? watch.command_seen : s.clock().now();
        EXPECT_NEAR(double(command_sent - watch.dtr_dropped) / pc::nanos_per_second, 3.0, 0.1);
    }
}

TEST(DoorExit, OutputHeldUpIsDroppedAndNeitherTheReasonNorTheModemIsTouched) {
    Scenario s;
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
    bool dtr_dropped = false;
    // Remembers a drop even if DTR is raised again later, so a short hang-up would be caught too.
    s.machine().add_observer([&] { dtr_dropped = dtr_dropped || !s.line().dtr(); });
    std::string before;
    EXPECT_EQ(run_door(s,
                       "DOOR.SYS",
                       [&] {
                           before = s.line().received();
                           // With CTS off, the text given to door_puts stays queued. The stall,
                           // the loss and the hang-up wish are then set by hand, so door_exit
                           // meets them together with a reason other than a normal end.
                           s.line().set_cts(false);
                           door_puts("held up");
                           // As the clock tick leaves a line whose output stalled.
                           door_state.tx_stalled = 1;
                           door_state.carrier_lost = 1;
                           door_state.exit_reason = exit_inactivity;
                           door_state.offhook_after_carrier_loss = 1;
                       }),
              0);
    EXPECT_EQ(door_state.exit_reason, 2);
    EXPECT_TRUE(s.local_contains("Automatic disconnect, Keyboard Timeout!"));
    EXPECT_FALSE(dtr_dropped);
    // CTS is turned on again after the run to show that the held text was discarded and not merely
    // delayed.
    s.line().set_cts(true);
    EXPECT_EQ(s.line().received(), before);
}

TEST(DoorExit, QueuedOutputReachesTheCallerBeforeThePortCloses) {
    Scenario s;
    s.line().set_byte_rate(240);
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines()));
    std::string listing;
    // Ten lines of 38 bytes and thirty of 39 make 1550 bytes, about 6.5 seconds at 240 bytes a
    // second. The five-second floor below rests on this.
    for (int i = 0; i < 40; ++i)
        listing += "Line " + std::to_string(i) + " of a listing the caller reads\r\n";
    pc::Nanos exit_started = 0;
    EXPECT_EQ(run_door(s,
                       "DOOR.SYS",
                       [&] {
                           // Without colour the exit text follows its new line directly, which
                           // gives the 45-byte tail checked below: 2 + 41 + 2.
                           door_state.caller_ansi = 0;
                           door_puts(listing.c_str());
                           door_state.door_abort = 1;  // as the run ends
                           exit_started = s.clock().now();
                       }),
              0);
    const std::string& got = s.line().received();
    EXPECT_NE(got.find(listing), std::string::npos);
    EXPECT_EQ(got.substr(got.size() - 45), "\r\nReturning to system, Please wait...      \r\n");
    // At 240 bytes a second the drain took its time.
    EXPECT_GT(s.clock().now() - exit_started, seconds(5));
    // The drain has to work with the abort flag already set, and door_exit must not clear it to
    // get there.
    EXPECT_EQ(door_state.door_abort, 1);
}

TEST(DoorExit, TheTimeExpiredTextReachesTheCallerOnASlowLine) {
    Scenario s;
    s.line().set_byte_rate(240);
    s.write_file("DOOR.SYS", drop_files::crlf_lines(drop_files::door_sys_lines(52, {{19, "1"}})));
    s.run([&] {
        char path[] = "C:\\DOOR.SYS";
        if (door_init(path, "") != 0) return 1;
        advance(s, minutes(3));
        // Nobody has typed anything: the call returns because its time check finds the minute used
        // up, with reason 4 already set for door_exit.
        door_getkey();  // the time check ends the run
        EXPECT_EQ(door_state.exit_reason, 4);
        door_exit();
        return 0;
    });
    const std::string& got = s.line().received();
    const std::string text = "\r\n\a Returning to system, time Expired!";
    ASSERT_GE(got.size(), text.size());
    EXPECT_EQ(got.substr(got.size() - text.size()), text);
}

}  // namespace
