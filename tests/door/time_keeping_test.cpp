// The caller's minutes: clock texts, minutes used and left, the event cut, the time limit.
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "door/lifecycle/pcboard_sys.h"
#include "door/lifecycle/time_keeping.h"
#include "tests/support/scenario.h"

namespace {

using pest_test::minutes;
using pest_test::Scenario;
using pest_test::seconds;

// Looked for on the local screen by the event tests. As an array it lets sizeof give the length at
// compile time, but that count includes the closing null.
constexpr char event_warning[] = "Warning, Time adjusted due to upcoming event!";

// Moves the scenario's clock on from where it stands, so two calls add up. Called after
// door_start_clock, as the minutes used count from the start that it records.
void advance(Scenario& s, pc::Nanos by) { s.clock().advance_to(s.clock().now() + by); }

// door_state as door_init leaves it for a newer-layout PCBOARD.SYS run.
void newer_pcboard_run(int16_t minutes_left, const char* event_time, Flag event_active,
                       Flag event_slides) {
    door_state.drop_file_kind = DropFileKind::pcboard_sys;
    door_state.pcboard_old_format = 0;
    door_state.local_mode = 1;
    door_state.caller_ansi = 1;
    door_state.minutes_left_at_start = minutes_left;
    // string::copy writes no closing null: the text is cut to leave room for one, and the bytes
    // after it must already be zero.
    std::string(event_time).copy(door_state.event_time, sizeof door_state.event_time - 1);
    door_state.event_active = event_active;
    door_state.event_slides = event_slides;
    // The start is taken from the scenario's clock at this moment, so a test advances the clock
    // after this helper, not before.
    door_start_clock();
}

TEST(ClockText, DateAndTimeAsTwoDigitFields) {
    struct Case {
        pc::LocalDateTime at;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {{2026, 12, 22, 15, 4, 31, 0, 2}, "12/22/26", "15:04:31"},
        {{1994, 3, 5, 0, 0, 9, 0, 6}, "03/05/94", "00:00:09"},
        {{2000, 1, 1, 23, 59, 59, 99, 6}, "01/01/00", "23:59:59"},
        {{2105, 7, 4, 9, 8, 7, 0, 6}, "07/04/05", "09:08:07"},  // past 2099: modulo 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        Scenario s(c.at);
        s.run([] {
            door_start_clock();
            return 0;
        });
        EXPECT_STREQ(door_state.today_date, c.date);
        EXPECT_STREQ(door_state.start_time, c.time);
        // The clock is not advanced after door_start_clock, so the start and the current time must
        // be the same text.
        EXPECT_STREQ(door_state.current_time, c.time);
    }
}

// Hours times 60 plus minutes: 23 * 60 + 59 = 1439. An hour standing alone counts in full, 12 * 60
// = 720, and an empty text gives 0.
TEST(ClockText, MinutesOfDayIgnoreSecondsAndShortTexts) {
    EXPECT_EQ(minutes_of_day("10:00:59"), 600);
    EXPECT_EQ(minutes_of_day("23:59"), 1439);
    EXPECT_EQ(minutes_of_day("00:07:00"), 7);
    EXPECT_EQ(minutes_of_day("12"), 720);
    EXPECT_EQ(minutes_of_day(""), 0);
}

// Seconds are dropped from both times before subtracting: 10:00:59 to 10:01:00 is one minute after
// a single second, while 10:00:00 to 10:00:59 is none. Past midnight a day is added: 23:59:30 plus
// 61 minutes is 01:00:30, and 60 - 1439 + 1440 = 61.
TEST(MinutesUsed, CountWholeMinutesOfTheClockAndWrapAtMidnight) {
    struct Case {
        pc::LocalDateTime start;
        pc::Nanos after;
        int16_t used;
    };
    const Case cases[] = {
        {{2026, 12, 22, 23, 50, 0, 0, 2}, minutes(15), 15},
        {{2026, 12, 22, 10, 0, 59, 0, 2}, seconds(1), 1},
        {{2026, 12, 22, 10, 0, 0, 0, 2}, seconds(59), 0},
        {{2026, 12, 22, 23, 59, 30, 0, 2}, minutes(61), 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        Scenario s(c.start);
        // No case expects -1, so a value that the run never stored fails the comparison.
        int16_t used = -1, left = -1;
        s.run([&] {
            door_state.minutes_left_at_start = 30;
            door_start_clock();
            advance(s, c.after);
            used = door_minutes_used();
            left = door_minutes_left();
            return 0;
        });
        EXPECT_EQ(used, c.used);
        // Minutes left are not held at zero: 30 - 61 gives -31.
        EXPECT_EQ(left, 30 - c.used);
    }
}

// Zero minutes left still keeps the caller in; the run ends below zero. At 10:05:59 five minutes
// are used and 0 left, at 10:06:00 six are used and -1 left.
TEST(CheckTime, EndsTheRunAtTheSixthMinuteAfterFiveAndStoresMinutesLeft) {
    struct Case {
        pc::Nanos after;
        Flag door_abort;
        int16_t left;
    };
    // Started at 10:00:30 with 5 minutes left.
    const Case cases[] = {
        {minutes(5), 0, 0},
        {minutes(5) + seconds(29), 0, 0},
        {minutes(5) + seconds(30), 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after / pc::nanos_per_second);
        Scenario s({2026, 12, 22, 10, 0, 30, 0, 2});
        s.run([&] {
            newer_pcboard_run(5, "", 0, 0);
            advance(s, c.after);
            door_check_time();
            return 0;
        });
        EXPECT_EQ(door_state.door_abort, c.door_abort);
        EXPECT_EQ(door_state.exit_reason, c.door_abort == 1 ? 4 : 0);
        // The record holds the minutes low byte first. The cast restores the sign: bytes FFh FFh
        // would otherwise read as 65535 instead of -1.
        EXPECT_EQ(int16_t(door_state.pcboard_record[109] | door_state.pcboard_record[110] << 8),
                  c.left);
    }
}

TEST(CheckTime, CreditMinutesKeepTheCallerInAndOnlyANewerPcboardSysIsWritten) {
    Scenario s({2026, 12, 22, 10, 0, 0, 0, 2});
    s.run([&] {
        door_state.drop_file_kind = DropFileKind::door_sys;
        door_state.minutes_left_at_start = 5;
        // With the credit, 5 + 2 - 7 leaves 0 and the run goes on; 5 - 7 = -2 alone would end it.
        door_state.time_adjustment = 2;
        door_start_clock();
        advance(s, minutes(7));
        door_check_time();
        return 0;
    });
    EXPECT_EQ(door_state.door_abort, 0);
    EXPECT_EQ(door_state.pcboard_record[109], 0);
}

struct EventResult {
    int16_t minutes_left;
    int16_t time_credit;
    bool warned;
};

// Runs adjust_for_event once with the event active and gathers what the run left in door_state and
// on the local screen.
EventResult adjust(Scenario& s, int16_t minutes_left, const char* event_time, Flag event_slides,
                   DropFileKind kind = DropFileKind::pcboard_sys) {
    s.run([&] {
        newer_pcboard_run(minutes_left, event_time, 1, event_slides);
        // Must follow newer_pcboard_run, which sets the kind to pcboard_sys.
        door_state.drop_file_kind = kind;
        // Not zero, so that its move to time_credit can be seen.
        door_state.time_adjustment = 6;
        adjust_for_event();
        return 0;
    });
    return {
        door_state.minutes_left_at_start, door_state.time_credit, s.local_contains(event_warning)};
}

// The cut applies when the event comes before the caller's time is up. 14:45 is 45 minutes after
// 14:00, less than 60 but more than 30. 13:00 has passed, so it counts as 780 - 840 + 1440 = 1380
// minutes ahead, which cuts a call of 1400 but not one of 60.
TEST(AdjustForEvent, CutsTheMinutesForAnEventThatMayNotSlide) {
    struct Case {
        const char* what;
        int16_t minutes_left;
        const char* event_time;
        Flag event_slides;
        DropFileKind kind;
        int16_t minutes_left_after;
        bool warned;
    };
    // The run starts at 14:00.
    const Case cases[] = {
        {"45 minutes ahead", 60, "14:45", 0, DropFileKind::pcboard_sys, 45, true},
        {"may slide", 60, "14:45", 1, DropFileKind::pcboard_sys, 60, false},
        {"after the caller's time", 30, "14:45", 0, DropFileKind::pcboard_sys, 30, false},
        {"earlier today is tomorrow's", 60, "13:00", 0, DropFileKind::pcboard_sys, 60, false},
        {"tomorrow's, a long call", 1400, "13:00", 0, DropFileKind::pcboard_sys, 1380, true},
        {"not PCBoard", 60, "14:45", 0, DropFileKind::door_sys, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s({2026, 12, 22, 14, 0, 0, 0, 2});
        EventResult r = adjust(s, c.minutes_left, c.event_time, c.event_slides, c.kind);
        EXPECT_EQ(r.minutes_left, c.minutes_left_after);
        EXPECT_EQ(r.warned, c.warned);
        // The drop file's credit moves to time_credit in every case.
        EXPECT_EQ(r.time_credit, 6);
        EXPECT_EQ(door_state.time_adjustment, 0);
    }
}

// sizeof counts the closing null, so the row is compared one cell past the text, where a blank
// must stand.
TEST(AdjustForEvent, WarningIsLightRedWithoutALineEnd) {
    Scenario s({2026, 12, 22, 14, 0, 0, 0, 2});
    adjust(s, 60, "14:45", 0);
    // door_newline first, so the warning starts a row of its own.
    EXPECT_EQ(s.local_row(2).substr(0, sizeof event_warning), std::string(event_warning) + " ");
    EXPECT_EQ(s.local_attr(2, 1), 12);
    // The machine counts rows from 0 and local_row from 1, so this is the warning's own row. The
    // column equals the text's length: the cursor rests right behind the last character.
    EXPECT_EQ(s.machine().cursor_row(), 1);
    EXPECT_EQ(s.machine().cursor_column(), int(sizeof event_warning - 1));
}

// 15:05 less 14:45 is 20 minutes, and 60 - 20 = 40. Over midnight, 10 - 1430 + 1440 is 20 again.
TEST(OlderLayoutMinutes, TimeAllowedLessTheMinutesSinceLogon) {
    struct Case {
        pc::LocalDateTime now;
        const char* logon_time;
        int16_t minutes_left;
    };
    const Case cases[] = {
        {{2026, 12, 22, 15, 5, 40, 0, 2}, "14:45", 40},
        {{2026, 12, 23, 0, 10, 0, 0, 3}, "23:50", 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logon_time);
        Scenario s(c.now);
        s.run([&] {
            door_state.time_allowed = 60;
            std::string(c.logon_time).copy(door_state.logon_time, sizeof door_state.logon_time - 1);
            compute_old_format_minutes_left();
            return 0;
        });
        EXPECT_EQ(door_state.minutes_left_at_start, c.minutes_left);
    }
}

// The event is 35 minutes ahead and 30 are left, so only 5 of the 10 minutes asked for fit.
// Without an active event the whole amount is added, a negative one too. A board other than
// PCBoard gets no adjustment.
TEST(AddTimeCredit, AddsToTheAdjustmentAndStoresItInTheRecord) {
    struct Case {
        const char* what;
        DropFileKind kind;
        Flag old_format;
        Flag event_active;
        int16_t minutes;
        int16_t time_adjustment;
        // Where the record keeps the adjustment depends on the layout: byte 78 in the newer, 119
        // in the older.
        uint16_t offset;
        bool warned;
    };
    // 30 minutes left; an event at 14:35 when active.
    const Case cases[] = {
        {"newer layout", DropFileKind::pcboard_sys, 0, 0, 10, 10, 78, false},
        {"older layout", DropFileKind::pcboard_sys, 1, 0, 10, 10, 119, false},
        {"taken away", DropFileKind::pcboard_sys, 0, 0, -4, -4, 78, false},
        {"capped by the event", DropFileKind::pcboard_sys, 0, 1, 10, 5, 78, true},
        {"not PCBoard", DropFileKind::door_sys, 0, 0, 10, 0, 78, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s({2026, 12, 22, 14, 0, 0, 0, 2});
        s.run([&] {
            newer_pcboard_run(30, "14:35", c.event_active, 0);
            // The kind and layout are set after the helper, which would overwrite them with the
            // newer PCBoard values.
            door_state.drop_file_kind = c.kind;
            door_state.pcboard_old_format = c.old_format;
            add_time_credit(c.minutes);
            return 0;
        });
        EXPECT_EQ(door_state.time_adjustment, c.time_adjustment);
        // Low byte first again; the cast is what makes FCh FFh read as -4.
        EXPECT_EQ(int16_t(door_state.pcboard_record[c.offset] |
                          door_state.pcboard_record[c.offset + 1] << 8),
                  c.time_adjustment);
        EXPECT_EQ(s.local_contains(event_warning), c.warned);
    }
}

}  // namespace
