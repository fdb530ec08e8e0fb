// The caller-terminal layer between the UART and the backend: what reaches the caller and the door, as told by telnet and the probe.
#include "host/caller_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "line_pump.h"
#include "tests/support/memory_line.h"

namespace {

using host::CallerTerminal;
using host::TelnetCodec;
using host::TerminalSetting;
using host_test::bytes;

constexpr pc::LocalDateTime start{2026, 12, 25, 10, 0, 0, 0, 5};

// A layer over a scripted line on the virtual clock, with the telnet
// session's answers fed in by the test.
struct Layer {
    // The order of these members matters: the line keeps the clock's address and the terminal is
    // built from the line, the codec and the clock, so it must come last and be destroyed first.
    pc::VirtualClock clock{start};
    // The constructor hands this line to the terminal in a unique_ptr. The raw pointer stays only
    // for scripting and inspecting the line, and must not be deleted here.
    pest_test::MemoryLine* line = new pest_test::MemoryLine(&clock);
    TelnetCodec telnet;
    CallerTerminal terminal;

    // Without telnet the terminal gets a null codec, which is how it knows that there are no
    // answers to wait for. The session is opened on the codec either way.
    explicit Layer(TerminalSetting setting, bool with_telnet = true)
        : terminal(std::unique_ptr<pc::WaitableLine>(line), setting,
                   with_telnet ? &telnet : nullptr, clock) {
        telnet.open_session();
    }

    // Decoding is done for what it leaves in the codec, which the terminal consults later; the
    // plain data and the replies are dropped. In automatic mode a service call, as in after_ms,
    // lets the terminal act on the answers.
    void telnet_answers(const std::string& wire) {
        std::string data, replies;
        telnet.decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), data, replies);
    }
    void door_writes(const std::string& text) {
        terminal.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Reads until the terminal has nothing more, so input longer than the buffer arrives whole.
    std::string door_reads() {
        std::string got;
        uint8_t buffer[64];
        while (size_t n = terminal.read(buffer, sizeof buffer))
            got.append(reinterpret_cast<const char*>(buffer), n);
        return got;
    }
    // The clock moves before the service call, so a deadline that falls exactly on the new time is
    // already due.
    void after_ms(int ms) {
        clock.advance_to(clock.now() + ms * pc::nanos_per_ms);
        terminal.service();
    }
    // This grows over the whole test, so expectations include everything sent earlier unless
    // clear_received is called in between.
    const std::string& caller_got() const { return line->received(); }
};

// Telnet's IAC WONT for option 24, the terminal type.
const std::string refuses_type = bytes({255, 252, 24});
// IAC WILL 24, then a subnegotiation in which the 0 means IS, the name, and IAC SE to close it.
std::string names_type(const std::string& name) {
    return bytes({255, 251, 24, 255, 250, 24, 0}) + name + bytes({255, 240});
}
// Option 31 carries width and height as two bytes each, high byte first. The high bytes are fixed
// at 0, so sizes must stay below 255, a value telnet would need doubled.
std::string window(int columns, int rows) {
    return bytes({255, 251, 31, 255, 250, 31, 0, columns, 0, rows, 255, 240});
}

// Code page 437 as the door writes it: a clear, a box corner and rule, DEL
// and a control byte, and the last byte FFh.
const std::string door_screen = "\x1b[2J\x1b[1;33m\xda\xc4\xbf\x7f\x01\xff";
// A terminal of today clears in a BBS terminal's light grey on black.
const std::string bbs_colours = "\x1b[37;40m";
// The clear comes before any colour, so the BBS colours are put in front of it and the cursor is
// sent home after it. The yellow that follows needs no added 40, as the background is already set.
// DAh, C4h and BFh become three bytes each and FFh becomes C2 A0, while DEL and 01h pass
// unchanged.
const std::string door_screen_utf8 = bbs_colours +
                                     "\x1b[2J\x1b[H\x1b[1;33m\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"
                                     "\x7f\x01\xc2\xa0";

TEST(CallerTerminal, Utf8TurnsEveryHighByteIntoItsCharacterAndHomesAfterAClear) {
    Layer layer(TerminalSetting::utf8);
    layer.door_writes(door_screen);
    EXPECT_EQ(layer.caller_got(), door_screen_utf8);

    // Every byte from 80h: one character of the table, in UTF-8.
    layer.line->clear_received();
    // The expected text uses the host's own table, so this checks the conversion of the stream;
    // the glyphs themselves are checked in the Cp437 test.
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    layer.door_writes(high);
    std::string expected;
    for (int b = 0x80; b <= 0xFF; ++b)
        host::append_utf8(host::cp437_to_unicode(uint8_t(b)), expected);
    EXPECT_EQ(layer.caller_got(), expected);
    // A clear split over two writes is still seen.
    layer.line->clear_received();
    // Only the home is added this time, because the first screen has already set the colours.
    layer.door_writes("\x1b[");
    layer.door_writes("2Jx");
    EXPECT_EQ(layer.caller_got(), "\x1b[2J\x1b[Hx");
}

// Input that has no code page 437 byte is dropped without a substitute. The pictures ☺ and ⌂ are
// dropped too, since their bytes 01h and 7Fh would reach the door as control keys. A broken
// sequence loses only its own bytes: C3 followed by 'a' still delivers the 'a'. Overlong C0 AF
// must not turn into a slash.
TEST(CallerTerminal, Utf8KeysReachTheDoorInCodePage437OrNotAtAll) {
    struct Case {
        const char* what;
        std::string typed, door_gets;
    };
    // Some literals are split before a letter such as b because a hex escape would otherwise
    // swallow it as another digit.
    const Case cases[] = {
        {"ASCII and controls", "ab\r\x1b[D\x7f", "ab\r\x1b[D\x7f"},
        {"e-acute, a-umlaut and a box rule", "\xc3\xa9\xc3\xa4\xe2\x94\x80", "\x82\x84\xc4"},
        {"no code page 437 form",
         "a\xe2\x82\xac"
         "b\xf0\x9f\x98\x80"
         "c",
         "abc"},
        {"a picture of a control byte", "\xe2\x98\xba\xe2\x8c\x82", ""},
        {"cut short or stray",
         "\xc3"
         "a\x80\xbf"
         "b\xe2\x94",
         "ab"},
        {"overlong", "\xc0\xaf\xe0\x80\xaf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layer layer(TerminalSetting::utf8);
        layer.line->send(c.typed);
        EXPECT_EQ(layer.door_reads(), c.door_gets);
    }
}

struct DetectionCase {
    const char* what;
    std::string telnet;         // the caller's telnet answers
    std::string probe_answers;  // the caller's terminal's reports, if probed
    // Whether the probe is sent, whether the door's bytes are then turned into UTF-8, and whether
    // a clear is followed by a home. The last can hold without UTF-8, as for PuTTY here.
    bool probed, utf8, home;
};

void PrintTo(const DetectionCase& c, std::ostream* out) { *out << c.what; }

class Detection : public ::testing::TestWithParam<DetectionCase> {};

// The door writes first and nothing may go out until the terminal is decided. The telnet answers
// then either settle it or cause the probe, whose reports settle it. Only after that are the held
// bytes released, in the form chosen.
TEST_P(Detection, TellsTheTerminalBeforeTheDoorsFirstByteGoesOut) {
    const DetectionCase& c = GetParam();
    Layer layer(TerminalSetting::automatic);
    layer.door_writes(door_screen);
    EXPECT_EQ(layer.caller_got(), "") << "the door's bytes wait";
    layer.telnet_answers(c.telnet);
    layer.after_ms(20);
    if (c.probed) {
        EXPECT_EQ(layer.caller_got(), host::terminal_probe);
        // The keys stand on both sides of the reports, so the layer has to cut the reports out of
        // the middle and still deliver "k\r" in order.
        layer.line->send("k" + c.probe_answers + "\r");  // a key typed meanwhile
        layer.after_ms(20);
    }
    // Callers that answer nothing, or do not answer the probe, are decided only by time running
    // out.
    if (!layer.terminal.decided()) layer.after_ms(300);
    ASSERT_TRUE(layer.terminal.decided());
    EXPECT_EQ(layer.terminal.utf8(), c.utf8);
    EXPECT_EQ(layer.terminal.homes_after_clear(), c.home);
    const std::string probe = c.probed ? host::terminal_probe : "";
    if (c.utf8) {
        EXPECT_EQ(layer.caller_got(), probe + door_screen_utf8);
    } else if (c.home) {
        // The four bytes skipped are the door's own clear, written out here with its home. The
        // rest stays in code page 437, so this form gets colours and home but no conversion.
        EXPECT_EQ(layer.caller_got(),
                  probe + bbs_colours + "\x1b[2J\x1b[H" + door_screen.substr(4));
    } else {
        EXPECT_EQ(layer.caller_got(), door_screen) << "the door's bytes exactly";
    }
    EXPECT_EQ(layer.door_reads(), c.probed ? "k\r" : "") << "the reports never reach the door";
}

// The two reports are cursor positions before and after the probe's text. Moving from column 1 to
// 2 means its bytes were taken as one UTF-8 character; moving from 10 to 12 means they were shown
// as two. Types such as ANSI or an unknown name are never probed and get the door's bytes exactly.
const DetectionCase detection_cases[] = {
    {"refuses the terminal type", refuses_type, "", false, false, false},
    {"names ANSI", names_type("ANSI"), "", false, false, false},
    {"names ANSI-BBS", names_type("ANSI-BBS"), "", false, false, false},
    {"names SyncTERM", names_type("syncterm"), "", false, false, false},
    {"names something unknown", names_type("TERMINATOR-9000"), "", false, false, false},
    {"answers nothing", "", "", false, false, false},
    {"xterm moving one column",
     names_type("XTERM-256COLOR"),
     "\x1b[1;1R\x1b[1;2R",
     true,
     true,
     true},
    {"PuTTY moving two columns", names_type("PUTTY"), "\x1b[5;10R\x1b[5;12R", true, false, true},
    {"VT100 with a window",
     window(80, 25) + names_type("VT100"),
     "\x1b[1;1R\x1b[1;2R",
     true,
     true,
     true},
    {"linux not answering the probe", names_type("LINUX"), "", true, false, true},
};

// The descriptions contain spaces, which test names may not, so cases are named by index.
// Inserting a case renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Callers, Detection, ::testing::ValuesIn(detection_cases),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

// The deadline counts from the opening of the layer: still silent at 299 ms, released at 300. Once
// decided there is no further event to wake up for.
TEST(CallerTerminal, ACallerWhoSaysNothingGetsTheDoorsBytesAt300Ms) {
    Layer layer(TerminalSetting::automatic);
    EXPECT_EQ(layer.terminal.next_event(layer.clock.now()),
              layer.clock.now() + 300 * pc::nanos_per_ms);
    layer.door_writes(door_screen);
    layer.after_ms(299);
    EXPECT_EQ(layer.caller_got(), "");
    layer.after_ms(1);
    EXPECT_EQ(layer.caller_got(), door_screen);
    EXPECT_EQ(layer.terminal.next_event(layer.clock.now()), std::nullopt);
}

// Hanging up at 10 ms, long before the deadline, must release the held bytes rather than lose
// them. They go out unchanged and without a closing colour reset, as this terminal was never
// painted.
TEST(CallerTerminal, WhatTheDoorWroteGoesOutWhenItHangsUpBeforeTheTerminalIsTold) {
    Layer layer(TerminalSetting::automatic);
    layer.terminal.set_dtr(true);
    layer.door_writes(door_screen);
    layer.after_ms(10);
    EXPECT_EQ(layer.caller_got(), "");
    layer.terminal.set_dtr(false);
    EXPECT_EQ(layer.caller_got(), door_screen);
    EXPECT_FALSE(layer.line->dtr());
}

// The probe is out as soon as the layer is constructed. Neither service nor a read is called
// afterwards, so the door's write alone has to take in the waiting reports and decide before C4h
// is converted.
TEST(CallerTerminal, AutoOnALineWithoutTelnetProbesAtOnce) {
    Layer layer(TerminalSetting::automatic, false);
    EXPECT_EQ(layer.caller_got(), host::terminal_probe);
    layer.line->send("\x1b[3;7R\x1b[3;8R");
    layer.door_writes("\xc4");
    EXPECT_TRUE(layer.terminal.utf8());
    EXPECT_EQ(layer.caller_got(), host::terminal_probe + std::string("\xe2\x94\x80"));
}

struct WindowCase {
    const char* what;
    std::string telnet;  // the window and the terminal's type
    bool of_today;       // the layer gives UTF-8: the caller's terminal is one of today's
    std::string note;    // after the first clear
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.what; }

class WindowNote : public ::testing::TestWithParam<WindowCase> {};

// The screens draw on rows 1 to 23 of 80 columns: only a window that cannot
// hold them is told, on the title's empty first row, in a form that fits it.
TEST_P(WindowNote, OnlyAWindowTooSmallForTheScreensIsToldOnceInAFormThatFits) {
    const WindowCase& c = GetParam();
    Layer layer(c.of_today ? TerminalSetting::utf8 : TerminalSetting::automatic);
    layer.telnet_answers(c.telnet);
    layer.after_ms(1);
    // Two clears, to show that the note follows the first and is not repeated after the second.
    const std::string screens = "\r\n\x1b[2J\n\rtitle\x1b[2Jmenu";
    layer.door_writes(screens);
    if (!c.of_today) {
        EXPECT_EQ(layer.caller_got(), screens) << "the door's bytes exactly";
        return;
    }
    // The note ends in a carriage return, so the door's own line feed takes the title to the
    // second row just as it would without a note.
    EXPECT_EQ(layer.caller_got(),
              "\r\n" + bbs_colours + "\x1b[2J\x1b[H" + c.note + "\n\rtitle\x1b[2J\x1b[Hmenu");
}

// The limits are 80 columns and 23 rows. The longest wording that fits is chosen: the full one
// takes 66 columns, the next 49 for a window of 60, then 36 for one of 40 and 17 for one of 20. At
// 10 columns even the shortest is cut to 9, one less than the width. BBS terminals get no note
// however small the window.
const WindowCase window_cases[] = {
    {"xterm_80x24", window(80, 24), true, ""},
    {"xterm_80x23", window(80, 23), true, ""},
    {"xterm_132x50", window(132, 50), true, ""},
    {"xterm_80x22",
     window(80, 22),
     true,
     "Your window is 80x22; these screens need 80x23, please enlarge it.\r"},
    {"xterm_60x24", window(60, 24), true, "Your window is 60x24; please enlarge it to 80x23.\r"},
    {"xterm_40x25", window(40, 25), true, "Please enlarge your window to 80x23.\r"},
    {"xterm_20x10", window(20, 10), true, "Enlarge to 80x23.\r"},
    {"xterm_10x10", window(10, 10), true, "Enlarge t\r"},
    {"bbs_refusing_its_type_40x25", window(40, 25) + refuses_type, false, ""},
    {"ansi_bbs_40x20", window(40, 20) + names_type("ANSI-BBS"), false, ""},
};

// These descriptions become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Windows, WindowNote, ::testing::ValuesIn(window_cases),
                         [](const auto& info) { return std::string(info.param.what); });

struct PaintCase {
    const char* what;
    std::string door, caller;
};

void PrintTo(const PaintCase& c, std::ostream* out) { *out << c.what; }

class Painting : public ::testing::TestWithParam<PaintCase> {};

// The door's colours count on a BBS terminal's black background and light
// grey text; a terminal of today gets them wherever the door leaves the
// colours to the terminal, and nothing else of the door's bytes changes.
TEST_P(Painting, TodaysTerminalsShowTheDoorsColoursOnBlack) {
    const PaintCase& c = GetParam();
    Layer layer(TerminalSetting::utf8);
    layer.door_writes(c.door);
    EXPECT_EQ(layer.caller_got(), c.caller);
}

// A colour sequence is completed only where it would leave a colour to the terminal. Bold white
// gains 40, a reset gains 37;40, and a lone background 46 gains 37. Once both are set, later
// sequences pass as they are, until a reset or a 49 gives one back. In 38;5;40 the 40 is a palette
// index, so a real background is still added.
const PaintCase paint_cases[] = {
    {"white", "\x1b[1;37mX", "\x1b[1;37;40mX"},
    {"green_after_a_reset", "\x1b[0;32mX", "\x1b[0;32;40mX"},
    {"reset", "\x1b[0mX", "\x1b[0;37;40mX"},
    {"reset_without_a_number", "\x1b[mX", "\x1b[0;37;40mX"},
    {"blue_on_black", "\x1b[34;40mX", "\x1b[34;40mX"},
    {"black_on_grey", "\x1b[0;30;47mX", "\x1b[0;30;47mX"},
    {"blinking_any_key",
     "\x1b[1;31m\x1b[5many key\x1b[0m\x1b[1;36m>",
     "\x1b[1;31;40m\x1b[5many key\x1b[0;37;40m\x1b[1;36m>"},
    {"title_banner", "\x1b[46m\x1b[1;33;41mZ\x1b[0m", "\x1b[46;37m\x1b[1;33;41mZ\x1b[0;37;40m"},
    {"clear_before_any_colour", "\x1b[2J", "\x1b[37;40m\x1b[2J\x1b[H"},
    {"clear_to_the_line_end_after_a_reset", "\x1b[0m\x1b[K", "\x1b[0;37;40m\x1b[K"},
    {"clear_in_a_colour", "\x1b[1;37m\x1b[2J", "\x1b[1;37;40m\x1b[2J\x1b[H"},
    {"default_background_asked_for", "\x1b[1;37;40m\x1b[49mX", "\x1b[1;37;40m\x1b[49;40mX"},
    {"an_indexed_colour_is_no_background", "\x1b[38;5;40mX", "\x1b[38;5;40;40mX"},
    {"cursor_and_region_as_they_are",
     "\x1b[1;37m\x1b[10;5H\x1b[1;23r\x1b"
     "7\x1b[r\x1b"
     "8",
     "\x1b[1;37;40m\x1b[10;5H\x1b[1;23r\x1b"
     "7\x1b[r\x1b"
     "8"},
    {"a_sequence_cut_short_goes_out_as_it_came", "\x1b[1;3\x1b[0;32mX", "\x1b[1;3\x1b[0;32;40mX"},
};

INSTANTIATE_TEST_SUITE_P(Colours, Painting, ::testing::ValuesIn(paint_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// The closing reset goes to the caller bare. Painted like the door's resets it would become
// 0;37;40 and leave the caller's terminal on black.
TEST(CallerTerminal, APaintedTerminalGetsItsOwnColoursBackWhenTheDoorHangsUp) {
    Layer layer(TerminalSetting::utf8);
    layer.terminal.set_dtr(true);
    layer.door_writes("\x1b[1;35mbye");
    layer.terminal.set_dtr(false);
    EXPECT_EQ(layer.caller_got(), "\x1b[1;35;40mbye\x1b[0m");
}

// The addition goes in front of the final m, so an unfinished sequence has to be held back until
// its end arrives.
TEST(CallerTerminal, ASequenceSplitOverTwoWritesIsPaintedWhole) {
    Layer layer(TerminalSetting::utf8);
    layer.door_writes("\x1b[1;3");
    EXPECT_EQ(layer.caller_got(), "");
    layer.door_writes("7mX");
    EXPECT_EQ(layer.caller_got(), "\x1b[1;37;40mX");
}

class SplitWrites : public ::testing::TestWithParam<PaintCase> {};

// The UART hands the door's bytes on a few at a time, cut anywhere: the
// caller gets the same bytes wherever the cuts fall.
TEST_P(SplitWrites, TheCallerGetsTheSameBytesWhereverTheDoorsWritesAreCut) {
    const PaintCase& c = GetParam();
    // The range includes both ends, so an empty write before or after the whole text is covered
    // too.
    for (size_t cut = 0; cut <= c.door.size(); ++cut) {
        Layer layer(TerminalSetting::utf8);
        layer.door_writes(c.door.substr(0, cut));
        layer.door_writes(c.door.substr(cut));
        EXPECT_EQ(layer.caller_got(), c.caller) << "cut after " << cut << " bytes";
    }
    // The hardest case for held state: every sequence is spread over as many writes as it has
    // bytes.
    Layer layer(TerminalSetting::utf8);
    for (char byte : c.door) layer.door_writes(std::string(1, byte));
    EXPECT_EQ(layer.caller_got(), c.caller) << "a byte a write";
}

// The sequence with 40 digits exceeds what is held back, so it passes unpainted with no byte lost.
// An ESC followed by DAh starts no sequence: the ESC goes out and DAh is still converted. After a
// painted reset, a lone 44 needs no foreground added.
const PaintCase split_cases[] = {
    {"a_screen_of_the_door", door_screen, door_screen_utf8},
    {"high_bytes_between_text_and_sequences",
     "ab\xb0\xb1\xb2"
     "cd\x1b[1;33m\xcd\xcd\x1b[K\xfe",
     "ab\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93"
     "cd\x1b[1;33;40m\xe2\x95\x90\xe2\x95\x90\x1b[K\xe2\x96\xa0"},
    {"a_sequence_too_long_goes_out_as_it_came",
     "\x1b[" + std::string(40, '1') + "mX",
     "\x1b[" + std::string(30, '1') + std::string(10, '1') + "mX"},
    {"an_escape_that_starts_no_sequence",
     "\x1b"
     "7\x1b\xda\x1b[2J",
     "\x1b"
     "7\x1b\xe2\x94\x8c\x1b[37;40m\x1b[2J\x1b[H"},
    {"colours_over_a_reset",
     "\x1b[1;37mX\x1b[0mY\x1b[44mZ",
     "\x1b[1;37;40mX\x1b[0;37;40mY\x1b[44mZ"},
};

INSTANTIATE_TEST_SUITE_P(Screens, SplitWrites, ::testing::ValuesIn(split_cases),
                         [](const auto& info) { return std::string(info.param.what); });
// The same colour cases again, now under every cut. The prefix must differ from the one above
// because both belong to one suite.
INSTANTIATE_TEST_SUITE_P(Colours, SplitWrites, ::testing::ValuesIn(paint_cases),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
