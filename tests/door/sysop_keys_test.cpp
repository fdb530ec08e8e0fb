// The sysop's keys at the PC: status pages, PCBoard switches and flag, ending the visit, the display switch.
#include "door/sysop/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/console/door_output.h"
#include "door/console/local_screen.h"
#include "door/serial/clock_tick.h"
#include "door/serial/serial.h"
#include "door/serial/uart_driver.h"
#include "tests/door/sysop_session.h"

namespace sysop_test {
namespace {

using pest_test::Scenario;
namespace key = pest_test::key;

// Presses the sysop's keys at the PC while the door polls for input, and checks the effect on the
// screen, door_state and the PCBoard record, and which keys the application gets. A test first
// queues its script of presses, waits and checks on the Scenario, then starts run_door, which
// plays it while poll_keys runs. The script therefore has to end the poll, with the sysop's q or
// with F8. Keys the console takes stay out of the keys vector; the others arrive there in the
// order pressed. The line input test calls door_input in place of the poll.
constexpr uint8_t blink_attr = 0xF0;
constexpr uint8_t row_attr = 0x70;

// Takes bytes by count, because the record is raw data without a terminator. The fields used here
// are two characters each, display at offset 0, printer at 2, page bell at 4 and alarm at 6, with
// the one-byte flag at 8. The caller must keep offset + count inside the record.
std::string record_text(int offset, int count) {
    return std::string(reinterpret_cast<const char*>(door_state.pcboard_record) + offset,
                       size_t(count));
}

// Each press is followed by a wait for text that belongs to the next page alone, so a check never
// reads a page that is still the old one.
TEST(SysopKeys, AltHShowsHelpThenPortStatusThenTheCallerAgain) {
    Scenario s;
    std::vector<uint16_t> keys;
    s.sysop_presses(key::alt_h)
        .wait_for_local_text(" Alt ->  N=Next X=DOS H=Com port status")
        .then([&] {
            EXPECT_EQ(s.local_row(24).substr(0, 43), "    Alt ->  N=Next X=DOS H=Com port status ");
            EXPECT_EQ(trimmed(s.local_row(25), 1, 80),
                      "   F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");
            EXPECT_EQ(s.local_attr(25, 40), row_attr);
        })
        .sysop_presses(key::alt_h)
        .wait_for_local_text("DTE Baud")
        .then([&] {
            EXPECT_EQ(s.local_row(24).substr(0, 19), "    DTE Baud: 9600 ");
            EXPECT_EQ(trimmed(s.local_row(24), 20, 30), " ErrCorr: Yes");
            EXPECT_EQ(trimmed(s.local_row(25), 1, 19), "   Carrier : 2400");
            EXPECT_EQ(trimmed(s.local_row(25), 20, 30), " Uart   : 16550A FIFO enabled");
            // Reads 31 characters, columns 50 to 80, so the comparison also proves that no hold
            // marks stand to the right of the modem lines.
            EXPECT_EQ(trimmed(s.local_row(24), 50, 31), " CTS: 1 DCD: 1");
            EXPECT_EQ(trimmed(s.local_row(25), 50, 31), " DSR: 1 DTR: 1");
        })
        .sysop_presses(key::alt_h)
        .wait_for_local_text("ALT-H=Help")
        .then([&] { EXPECT_EQ(door_state.status_page, 1); })
        .sysop_types("q");
    EXPECT_EQ(run_door(s, DropFileKind::pcboard_sys, nothing, keys), 0);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(s.local_row(24).substr(3, 26), "(2400E) JOHN SMITH - TAMPA");
}

TEST(SysopKeys, PortPageShowsTheUartTheModemLinesAndTheHolds) {
    // A null cts_dcd or dsr_dtr skips that comparison; the local case has no modem lines to
    // compare. flow and queue_full are compared in each case, so a mark that shows up wrongly
    // fails as well as one that is absent.
    struct Case {
        const char* name;
        pest_test::CallerPort port;
        pc::UartKind uart;
        std::function<void(Scenario&)> line;
        std::function<void()> adjust;
        const char* uart_text;
        const char* cts_dcd;
        const char* dsr_dtr;
        bool flow;
        bool queue_full;
    } cases[] = {
        {"16550A",
         pest_test::CallerPort::com,
         pc::UartKind::ns16550a,
         [](Scenario&) {},
         nothing,
         " Uart   : 16550A FIFO enabled",
         " CTS: 1 DCD: 1",
         " DSR: 1 DTR: 1",
         false,
         false},
        {"8250, CTS and DSR low",
         pest_test::CallerPort::com,
         pc::UartKind::ns8250,
         [](Scenario& s) {
             // Lowering two of the lines while DCD and DTR stay up shows that each digit follows
             // its own line.
             s.line().set_cts(false);
             s.line().set_dsr(false);
         },
         nothing,
         " Uart   : 8250/16450",
         " CTS: 0 DCD: 1",
         " DSR: 0 DTR: 1",
         false,
         false},
        {"held by XOFF, queue refused",
         pest_test::CallerPort::com,
         pc::UartKind::ns16550a,
         [](Scenario&) {},
         [] {
             // tx_refused is not zero here, yet TQUEUE FULL is not expected: 0x0100 has a low byte
             // of 0. The next case sets 3 and does expect the mark.
             com_port.xoff_held = 1;
             com_port.tx_refused = 0x0100;
         },
         " Uart   : 16550A FIFO enabled",
         " CTS: 1 DCD: 1",
         " DSR: 1 DTR: 1",
         true,
         false},
        {"queue full",
         pest_test::CallerPort::com,
         pc::UartKind::ns16550a,
         [](Scenario&) {},
         [] { com_port.tx_refused = 3; },
         " Uart   : 16550A FIFO enabled",
         " CTS: 1 DCD: 1",
         " DSR: 1 DTR: 1",
         false,
         true},
        {"local",
         pest_test::CallerPort::none,
         pc::UartKind::ns16550a,
         [](Scenario&) {},
         [] {
             // Set in door_state and not in com_port, because a local call never gets an open port
             // whose holds could be changed.
             door_state.local_mode = 1;
             set_text(door_state.connect_speed, "LOCAL");
         },
         " Uart   : N/A",
         nullptr,
         nullptr,
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        if (c.port == pest_test::CallerPort::none)
            s.no_caller();
        else
            s.caller_on_com(1, c.uart);
        c.line(s);
        // A local call is local before the port would be opened; the others'
        // holds are set once it is open.
        const bool local = c.port == pest_test::CallerPort::none;
        std::vector<uint16_t> keys;
        s.then([&] {
             if (!local) c.adjust();
         })
            .sysop_presses(key::alt_h)
            .sysop_presses(key::alt_h)
            .wait_for_local_text("DTE Baud")
            .then([&] {
                EXPECT_EQ(trimmed(s.local_row(25), 20, 30), c.uart_text);
                if (c.cts_dcd) {
                    EXPECT_EQ(trimmed(s.local_row(24), 50, 14), c.cts_dcd);
                }
                if (c.dsr_dtr) {
                    EXPECT_EQ(trimmed(s.local_row(25), 50, 14), c.dsr_dtr);
                }
                // FLOW takes columns 67 to 70 of row 25. Comparing the result of == with the flag
                // checks presence and absence in one line.
                EXPECT_EQ(s.local_row(25).substr(66, 4) == "FLOW", c.flow);
                // TQUEUE FULL is 11 characters from column 67, so its last letter stands in column
                // 77, where the colour is read below.
                EXPECT_EQ(s.local_row(24).substr(66, 11) == "TQUEUE FULL", c.queue_full);
                if (c.flow) {
                    EXPECT_EQ(s.local_attr(25, 67), blink_attr);
                }
                if (c.queue_full) {
                    EXPECT_EQ(s.local_attr(24, 77), blink_attr);
                }
            })
            .sysop_types("q");
        // The local case passes its change to run_door, which applies it after seating and before
        // serial_open. The others pass nothing here, as their change is already part of the
        // script.
        run_door(
            s, DropFileKind::pcboard_sys, local ? c.adjust : std::function<void()>(nothing), keys);
        EXPECT_EQ(door_state.exit_reason, 0);
    }
}

// The status line and the switches are the sysop's alone: not a byte of
// them goes down the caller's line.
TEST(SysopKeys, StatusPagesAndSwitchesSendNothingToTheCaller) {
    Scenario s;
    std::vector<uint16_t> keys;
    // Forgets what was sent while the door started, so the later comparison with an empty string
    // covers only the time from the first key press on.
    s.wait_for_local_text("ALT-H=Help").then([&] { s.line().clear_received(); });
    // Three Alt-H presses lead back to the caller page. The three switches start off, so the marks
    // (A)(B)(P) stand complete only after F7, the last key, has been handled.
    for (uint16_t press :
         {key::alt_h, key::alt_h, key::alt_h, key::alt_n, key::alt_x, key::f3, key::f4, key::f7})
        s.sysop_presses(press);
    s.wait_for_local_text("(A)(B)(P)")
        .wait_until(
            "the minute refresh",
            [&] { return s.local_row(24).substr(68, 5) == "14:06"; },
            pest_test::seconds(70))
        .then([&] { EXPECT_EQ(s.line().received(), ""); })
        .sysop_types("q");
    run_door(s, DropFileKind::pcboard_sys, nothing, keys);
    // Alt-N came first and Alt-X replaced its flag, so X is what remains.
    EXPECT_EQ(s.local_char(24, 74), 'X');
    EXPECT_TRUE(keys.empty());
}

TEST(SysopKeys, AltNAndAltXToggleThePcboardSysopFlag) {
    // The flag starts blank. The same key twice sets and clears it, while the other key replaces
    // it at once: Alt-N then Alt-X gives X, not a blank.
    struct Case {
        std::vector<uint16_t> presses;
        uint8_t flag;
    } cases[] = {
        {{key::alt_n}, 'N'},
        {{key::alt_n, key::alt_n}, ' '},
        {{key::alt_n, key::alt_x}, 'X'},
        {{key::alt_x, key::alt_x}, ' '},
    };
    for (const Case& c : cases) {
        Scenario s;
        std::vector<uint16_t> keys;
        for (uint16_t press : c.presses) s.sysop_presses(press);
        // A later redraw of the caller page shows the stored flag again.
        s.wait_for(pest_test::seconds(1))
            .caller_types("r")
            .wait_for(pest_test::seconds(1))
            .sysop_types("q");
        run_door(
            s, DropFileKind::pcboard_sys, nothing, keys, [](uint16_t) { status_line_refresh(); });
        EXPECT_EQ(door_state.pcboard_record[8], c.flag);
        EXPECT_EQ(s.local_char(24, 74), c.flag);
        EXPECT_EQ(s.local_attr(24, 74), c.flag == ' ' ? row_attr : blink_attr);
        // Only r may arrive; a flag key in this list would mean that the console had passed it on.
        EXPECT_EQ(keys, std::vector<uint16_t>{'r'});
    }
}

TEST(SysopKeys, PcboardSwitchKeysFlipTheFieldsAndTheMarks) {
    struct Case {
        uint16_t key;
        int offset;
        // A pointer to the member, so that one loop can read the matching switch of door_state for
        // each key.
        Flag DoorState::*flag;
        const char* mark;
    } cases[] = {
        {key::f3, 2, &DoorState::printer_on, "(P)"},
        {key::f4, 4, &DoorState::page_bell, "(B)"},
        {key::f7, 6, &DoorState::caller_alarm, "(A)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        Scenario s;
        std::vector<uint16_t> keys;
        // Turns the three switches on in door_state and in the record alike, since a key has to
        // change both and they must agree at the start. The seat has already set the display field
        // to "-1".
        auto all_on = [] {
            door_state.printer_on = door_state.page_bell = door_state.caller_alarm = 1;
            for (int offset : {2, 4, 6}) {
                door_state.pcboard_record[offset] = '-';
                door_state.pcboard_record[offset + 1] = '1';
            }
        };
        // The first press turns the switch off: "-1" becomes " 0", the flag 0, and its mark
        // disappears. The second press brings all three back.
        s.sysop_presses(c.key)
            .wait_until("the mark gone",
                        [&] { return s.local_row(25).find(c.mark) == std::string::npos; })
            .then([&] {
                EXPECT_EQ(record_text(c.offset, 2), " 0");
                EXPECT_EQ(door_state.*c.flag, 0);
                EXPECT_EQ(s.local_row(25).find("(A)(B)(P)"), std::string::npos);
            })
            .sysop_presses(c.key)
            .wait_for_local_text("(A)(B)(P)")
            .sysop_types("q");
        run_door(s, DropFileKind::pcboard_sys, all_on, keys);
        EXPECT_EQ(record_text(c.offset, 2), "-1");
        EXPECT_EQ(door_state.*c.flag, 1);
        // Reads the whole switch area, so a key that wrote into a neighbour's field or into the
        // flag byte would be noticed.
        EXPECT_EQ(record_text(0, 9), "-1-1-1-1 ");
        EXPECT_TRUE(keys.empty());
    }
}

TEST(SysopKeys, F7SilencesTheLocalWarningBellWhileTheAlarmIsOn) {
    // F7 flips the alarm first: from 0 it goes to 1 and the PC stays silent, from 1 it goes to 0
    // and the PC rings.
    struct Case {
        Flag alarm_before;
        bool bell_at_pc;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        Scenario s;
        std::vector<uint16_t> keys;
        // The bell setting is compared only after F7 has changed the alarm; before that, the two
        // fields need not agree.
        s.sysop_presses(key::f7)
            .wait_until("F7 taken", [&] { return door_state.caller_alarm != c.alarm_before; })
            .then([&] { EXPECT_EQ(door_state.local_bell_off, door_state.caller_alarm); })
            .wait_until(
                "a warning bell for the caller",
                [&] { return s.caller_screen().bell_count() > 0; },
                pest_test::minutes(3))
            .sysop_types("q");
        run_door(
            s,
            DropFileKind::pcboard_sys,
            [&] {
                door_state.caller_alarm = c.alarm_before;
                // The inactivity setting has to bring a warning within the three minutes the
                // script waits.
                door_set_inactivity(1, 3);
            },
            keys);
        EXPECT_EQ(s.machine().bell_count() > 0, c.bell_at_pc)
            << "alarm before F7: " << c.alarm_before;
    }
}

TEST(SysopKeys, F8SendsTheCallerBackWithReasonThree) {
    Scenario s;
    std::vector<uint16_t> keys;
    // No q follows: F8 sets door_abort to 1, which is what ends the loop in poll_keys.
    s.sysop_presses(key::f8);
    EXPECT_EQ(run_door(s, DropFileKind::door_sys, nothing, keys), 3);
    EXPECT_EQ(door_state.door_abort, 1);
    EXPECT_TRUE(keys.empty());
}

TEST(SysopKeys, F9SwitchesTheLocalDisplayOffAndOn) {
    Scenario s;
    std::vector<uint16_t> keys;
    // The caller page's hint is gone once the screen has been cleared, so its absence marks the
    // moment F9 took effect.
    s.sysop_presses(key::f9)
        .wait_until("a dark screen", [&] { return !s.local_contains("ALT-H=Help"); })
        .then([&] {
            EXPECT_EQ(door_state.local_display, 0);
            EXPECT_EQ(record_text(0, 2), " 0");
            // All 25 rows must be blank, the application's CALLER OUTPUT as well as the status
            // line.
            for (int row = 1; row <= 25; ++row) EXPECT_EQ(s.local_row(row), std::string(80, ' '));
        })
        .caller_types("u")
        .wait_for_caller_text("unseen")
        .then([&] {
            EXPECT_FALSE(s.local_contains("unseen"));
            EXPECT_FALSE(s.local_contains("ALT-H"));
        })
        // The minute refresh draws nothing on the dark screen either.
        .wait_for(pest_test::seconds(70))
        .then([&] {
            // The refresh request must be used up in the dark as well, not left waiting for the
            // display to come back.
            EXPECT_EQ(door_state.status_refresh, 0);
            EXPECT_EQ(s.local_row(24), std::string(80, ' '));
            EXPECT_EQ(s.local_row(25), std::string(80, ' '));
        })
        .sysop_presses(key::f9)
        .wait_for_local_text("<Screen Display On>")
        .sysop_types("q");
    run_door(
        s,
        DropFileKind::pcboard_sys,
        [] { local_write("CALLER OUTPUT"); },
        keys,
        [](uint16_t) {
            door_puts("unseen");
            status_line_refresh();
        });
    // The message is 19 characters long, so the twentieth must be a blank.
    EXPECT_EQ(s.local_row(1).substr(0, 20), "<Screen Display On> ");
    EXPECT_EQ(s.local_row(25).substr(45, 10), "ALT-H=Help");
    EXPECT_EQ(s.local_attr(25, 80), row_attr);
    EXPECT_EQ(door_state.local_display, 1);
    // The display field in the record follows F9 both ways: " 0" while dark, "-1" again now.
    EXPECT_EQ(record_text(0, 2), "-1");
    EXPECT_TRUE(s.caller_screen().contains("unseen"));
}

TEST(SysopKeys, WithDoorSysDoor32SysOrCallinfoThePcboardKeysReachTheApplication) {
    for (DropFileKind kind :
         {DropFileKind::door_sys, DropFileKind::door32_sys, DropFileKind::callinfo_bbs}) {
        Scenario s;
        std::vector<uint16_t> keys;
        for (uint16_t press : {key::f3, key::f4, key::f7, key::alt_n, key::alt_x})
            s.sysop_presses(press);
        // Alt-H is still taken by the console with these drop files. It is pressed last, so the
        // help page shows that the five keys before it have been dealt with, and it must not
        // appear in the list.
        s.sysop_presses(key::alt_h).wait_for_local_text("Alt ->").sysop_types("q");
        run_door(s, kind, nothing, keys);
        EXPECT_EQ(keys, (std::vector<uint16_t>{key::f3, key::f4, key::f7, key::alt_n, key::alt_x}));
        // Still exactly what the seat wrote, so the keys left the record alone.
        EXPECT_EQ(record_text(0, 9), "-1 0 0 0 ");
        EXPECT_EQ(door_state.printer_on + door_state.page_bell + door_state.caller_alarm, 0);
    }
}

TEST(SysopKeys, WithDoorSysAPcboardKeyEndsALineAsEnter) {
    Scenario s;
    // No Enter is scripted, so door_input can return only because F3 ends the line. The expected
    // text is AB: the typed letters come back in capitals.
    s.sysop_types("ab").sysop_presses(key::f3);
    s.run([] {
        seat_john_smith(DropFileKind::door_sys);
        serial_open(1);
        door_input();
        serial_close();
        return 0;
    });
    EXPECT_STREQ(door_state.door_input_buffer, "AB");
    EXPECT_EQ(door_state.printer_on, 0);
}

TEST(SysopKeys, OtherExtendedKeysAreNeverTaken) {
    Scenario s;
    std::vector<uint16_t> keys;
    // Compared as a whole and in order at the end, which catches a key that was swallowed, doubled
    // or changed. The final q is not in the list because poll_keys returns before storing it.
    const std::vector<uint16_t> others = {
        key::f1, key::f2, key::f6, key::up, key::down, key::left, key::right, key::alt_a};
    for (uint16_t press : others) s.sysop_presses(press);
    s.sysop_types("q");
    run_door(s, DropFileKind::pcboard_sys, nothing, keys);
    EXPECT_EQ(keys, others);
}

}  // namespace
}  // namespace sysop_test
