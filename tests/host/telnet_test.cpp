// The telnet codec: negotiation, command stripping, line ends, IAC doubling.
#include "host/telnet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include <string>

#include "line_pump.h"

namespace {

using host::TelnetCodec;
using host_test::bytes;
namespace telnet = host::telnet;

// What one call to the codec gave: `data` is for the program, `replies` is for the wire back to
// the caller. Keeping the two apart lets a test check that negotiation leaks into neither.
struct Decoded {
    std::string data, replies;
};

// Starts from empty strings at each call, so the result holds what this piece of wire produced and
// nothing earlier. What is remembered between calls, such as agreed options or a half-read
// command, lives in `codec`; passing the same codec twice therefore continues one stream. The
// length comes from the string's size, so NUL bytes in `wire` are decoded too.
Decoded decode(TelnetCodec& codec, const std::string& wire) {
    Decoded out;
    codec.decode(reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), out.data, out.replies);
    return out;
}

TEST(Telnet, SessionOpensWithOurOffers) {
    TelnetCodec codec;
    // In telnet's codes 255 opens a command, 251 is WILL and 253 is DO. We offer to do binary (0),
    // echo (1) and suppress-go-ahead (3), and ask the caller for 0, 3, terminal type (24) and
    // window size (31). The order is part of the check.
    EXPECT_EQ(codec.open_session(), bytes({255, 251, 0,   255, 251, 1,   255, 251, 3,   255, 253,
                                           0,   255, 253, 3,   255, 253, 24,  255, 253, 31}));
}

TEST(Telnet, AnswersToOurOffersAreNotAnsweredAgain) {
    TelnetCodec codec;
    codec.open_session();
    // The caller's DO 0, 1, 3 and WILL 0, 3 agree to what `open_session` sent. Answering an answer
    // would start an endless exchange, so the options are switched on silently. `local_enabled` is
    // our side of an option, `remote_enabled` the caller's.
    Decoded out =
        decode(codec, bytes({255, 253, 0, 255, 253, 1, 255, 253, 3, 255, 251, 0, 255, 251, 3}));
    EXPECT_EQ(out.replies, "");
    EXPECT_EQ(out.data, "");
    EXPECT_TRUE(codec.local_enabled(telnet::echo));
    EXPECT_TRUE(codec.local_enabled(telnet::binary));
    EXPECT_TRUE(codec.remote_enabled(telnet::suppress_go_ahead));
}

TEST(Telnet, RequestsAreAnsweredOnce) {
    struct Case {
        const char* what;
        std::string request, reply, reply_to_repeat;
    };
    // These codecs have no open session, so nothing has been offered and a request is the caller's
    // own idea. That is why WILL 31 earns a DO 31 here, while after `open_session` the same bytes
    // would be an agreement and earn no reply. Code 252 is WONT and 254 is DONT.
    const Case cases[] = {
        // A refusal leaves the option as it was, so a repeat gets no answer.
        {"caller asks us to do an unknown option",
         bytes({255, 253, 24}),
         bytes({255, 252, 24}),
         ""},
        {"caller offers an unknown option", bytes({255, 251, 39}), bytes({255, 254, 39}), ""},
        {"caller offers its window size, unasked",
         bytes({255, 251, 31}),
         bytes({255, 253, 31}),
         ""},
        {"caller offers binary, unasked", bytes({255, 251, 0}), bytes({255, 253, 0}), ""},
        {"caller asks us to echo, unoffered", bytes({255, 253, 1}), bytes({255, 251, 1}), ""},
        {"caller refuses what we do not do", bytes({255, 252, 24}), "", ""},
        {"caller forbids what we do not do", bytes({255, 254, 1}), "", ""},
    };
    for (const Case& c : cases) {
        // A new codec for each case, then the same request twice on it: the second result depends
        // on the state the first one left.
        TelnetCodec codec;
        EXPECT_EQ(decode(codec, c.request).replies, c.reply) << c.what;
        // An option already agreed is not confirmed again, so two sides never loop.
        EXPECT_EQ(decode(codec, c.request).replies, c.reply_to_repeat) << c.what;
    }
}

// A caller repeating requests, or asking and withdrawing them in turn, gets
// an answer only where an option's state changes: a flood makes no flood.
TEST(Telnet, RepeatedRequestsAreAnsweredOnlyWhereAStateChanges) {
    struct Case {
        const char* what;
        std::string request;  // sent 1000 times
        std::string replies;  // to all of them
    };
    const std::string send_type = bytes({255, 250, 24, 1, 255, 240});
    // The replies are for all 1000 requests together: WILL 39 sent 1000 times brings a single DONT
    // 39. The last two cases repeat an option that is already on and so bring nothing at all.
    const Case cases[] = {
        {"WILL of a refused option", bytes({255, 251, 39}), bytes({255, 254, 39})},
        {"DO of a refused option", bytes({255, 253, 39}), bytes({255, 252, 39})},
        {"WONT and DONT of what is off", bytes({255, 252, 39, 255, 254, 39}), ""},
        {"DO of an option we do", bytes({255, 253, 1}), ""},
        {"WILL of an option the caller does", bytes({255, 251, 3}), ""},
    };
    for (const Case& c : cases) {
        TelnetCodec codec;
        codec.open_session();
        // The caller agrees to our echo and turns on its own suppress-go-ahead before the flood.
        // Without this step the first DO 1 or WILL 3 of the flood would itself be a change of
        // state. Its replies are dropped, as they are no part of the count.
        decode(codec, bytes({255, 253, 1, 255, 251, 3}));
        std::string wire;
        for (int i = 0; i < 1000; ++i) wire += c.request;
        EXPECT_EQ(decode(codec, wire).replies, c.replies) << c.what;
    }
    // Terminal type offered and withdrawn in turn changes its state each
    // time, and each change is answered as it should be.
    TelnetCodec codec;
    codec.open_session();
    // The first WILL 24 agrees to our DO, so the reply goes straight to asking for the name (250,
    // 24, 1, 255, 240). WONT 24 is acknowledged with DONT 24. The second WILL 24 is now unasked,
    // so it gets DO 24 and then the question again.
    EXPECT_EQ(decode(codec, bytes({255, 251, 24, 255, 252, 24, 255, 251, 24})).replies,
              send_type + bytes({255, 254, 24, 255, 253, 24}) + send_type);
}

TEST(Telnet, EnabledOptionSwitchedOffIsAcknowledged) {
    TelnetCodec codec;
    codec.open_session();
    decode(codec, bytes({255, 253, 1}));
    // DONT 1 takes back an echo that was on, so it is acknowledged with WONT 1. The same DONT on
    // an echo that is off gets no reply, as the table of single requests shows.
    EXPECT_EQ(decode(codec, bytes({255, 254, 1})).replies, bytes({255, 252, 1}));
    EXPECT_FALSE(codec.local_enabled(telnet::echo));
}

TEST(Telnet, DataComesOutWithCommandsStrippedAndLineEndsFolded) {
    struct Case {
        const char* what;
        std::string wire, data;
    };
    // Binary is not agreed in these cases, so a NUL right after CR is padding and is dropped,
    // while a NUL elsewhere is kept. In CR CR LF the first CR stands by itself and the second
    // takes the LF with it, leaving two CRs. Inside a subnegotiation 255, 255 is a data byte; just
    // 255, 240 ends it, so the 'b' after it is data again.
    const Case cases[] = {
        {"plain text", "hello", "hello"},
        {"CR LF is CR", "a\r\nb", "a\rb"},
        {"CR NUL is CR", bytes({'a', 13, 0, 'b'}), "a\rb"},
        {"lone LF stays", "a\nb", "a\nb"},
        {"CR CR LF", "\r\r\n", "\r\r"},
        {"doubled IAC is one FFh", bytes({'x', 255, 255, 'y'}), bytes({'x', 255, 'y'})},
        {"NOP, GA and AYT vanish", bytes({'a', 255, 241, 'b', 255, 249, 255, 246, 'c'}), "abc"},
        {"negotiation in the stream vanishes", bytes({'a', 255, 251, 31, 'b'}), "ab"},
        {"subnegotiation vanishes",
         bytes({'a', 255, 250, 31, 0, 80, 255, 255, 0, 24, 255, 240, 'b'}),
         "ab"},
        {"NUL alone is data", bytes({'a', 0, 'b'}), bytes({'a', 0, 'b'})},
    };
    for (const Case& c : cases) {
        TelnetCodec codec;
        EXPECT_EQ(decode(codec, c.wire).data, c.data) << c.what;
    }
}

// A caller sending binary pads no CR: a NUL after it is a byte of its own,
// as the first byte of an extended key. CR LF still ends a line.
TEST(Telnet, NulAfterCrIsDataWhileTheCallerSendsBinary) {
    struct Case {
        const char* what;
        std::string answers;  // to our offers, before the data
        std::string data;
    };
    // One wire for all cases, with both CR pairs in it. The NUL survives if binary is on at the
    // caller's side at that moment, giving five bytes instead of four; the LF is folded away
    // either way.
    const std::string wire = bytes({13, 0, 'H', 13, 10, 'x'});
    const Case cases[] = {
        {"caller sends binary", bytes({255, 251, 0}), bytes({13, 0, 'H', 13, 'x'})},
        {"caller refused binary", bytes({255, 252, 0}), bytes({13, 'H', 13, 'x'})},
        {"no answer yet", "", bytes({13, 'H', 13, 'x'})},
        {"binary switched off again", bytes({255, 251, 0, 255, 252, 0}), bytes({13, 'H', 13, 'x'})},
    };
    for (const Case& c : cases) {
        TelnetCodec codec;
        codec.open_session();
        // The answers must be decoded after the offers and before the data, because the meaning of
        // the NUL is settled by the option's state when it arrives.
        decode(codec, c.answers);
        EXPECT_EQ(decode(codec, wire).data, c.data) << c.what;
    }
}

TEST(Telnet, ParsingCarriesAcrossReads) {
    // Every split point of a stream with each kind of sequence in it.
    const std::string wire =
        bytes({'a', 255, 251, 39, 13, 0, 255, 255, 255, 250, 24, 1, 255, 240, 13, 10, 'z'});
    // The bounds include 0 and the full size, so one half may be empty. A split of 2 parts 255
    // from its 251, and a split of 5 parts CR from its NUL; the codec has to remember the
    // unfinished sequence. The sums of both halves are compared, which leaves open in which half a
    // byte comes out.
    for (size_t split = 0; split <= wire.size(); ++split) {
        TelnetCodec codec;
        Decoded first = decode(codec, wire.substr(0, split));
        Decoded second = decode(codec, wire.substr(split));
        EXPECT_EQ(first.data + second.data, bytes({'a', 13, 255, 13, 'z'})) << "split at " << split;
        EXPECT_EQ(first.replies + second.replies, bytes({255, 254, 39})) << "split at " << split;
    }
}

// Expected state after one exchange: the replies sent, how the question for the terminal type
// stands, the name, and the window size. A size of 0 by 0 means that the caller has told none.
struct TerminalCase {
    const char* what;
    std::string answers;  // the caller's side, after our offers
    std::string replies;
    host::TerminalTypeAnswer answer;
    std::string type;
    int columns, rows;
};

TEST(Telnet, TheCallerTellsItsTerminalTypeAndWindowSize) {
    const std::string send_type = bytes({255, 250, 24, 1, 255, 240});
    // The window size comes as two numbers of two bytes, high byte first: 0, 132, 0, 24 is 132
    // columns by 24 rows. A 255 in it is doubled on the wire, so 0, 255, 255, 0, 50 is five bytes
    // for a width of 255 and a height of 50. A second terminal name does not replace the first,
    // and a long one is cut to `max_terminal_type`.
    const TerminalCase cases[] = {
        {"nothing yet", "", "", host::TerminalTypeAnswer::pending, "", 0, 0},
        {"refuses both",
         bytes({255, 252, 24, 255, 252, 31}),
         "",
         host::TerminalTypeAnswer::refused,
         "",
         0,
         0},
        {"names xterm and its window",
         bytes({255, 251, 24, 255, 251, 31, 255, 250, 31, 0, 132, 0, 24, 255, 240}) +
             bytes({255, 250, 24, 0}) + "XTERM-256COLOR" + bytes({255, 240}),
         send_type,
         host::TerminalTypeAnswer::named,
         "XTERM-256COLOR",
         132,
         24},
        {"a width of 255 comes doubled",
         bytes({255, 251, 31, 255, 250, 31, 0, 255, 255, 0, 50, 255, 240}),
         "",
         host::TerminalTypeAnswer::pending,
         "",
         255,
         50},
        {"the first name counts",
         bytes({255, 251, 24,  255, 250, 24,  0,   'A', 'N', 'S', 'I', 255,
                240, 255, 250, 24,  0,   'V', 'T', '1', '0', '0', 255, 240}),
         send_type,
         host::TerminalTypeAnswer::named,
         "ANSI",
         0,
         0},
        {"a name too long is cut",
         bytes({255, 251, 24, 255, 250, 24, 0}) + std::string(100, 'X') + bytes({255, 240}),
         send_type,
         host::TerminalTypeAnswer::named,
         std::string(TelnetCodec::max_terminal_type, 'X'),
         0,
         0},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetCodec codec;
        // The offers go first so that WILL 24 and WILL 31 count as agreements; otherwise DO
        // replies would be mixed into `out.replies`.
        codec.open_session();
        Decoded out = decode(codec, c.answers);
        EXPECT_EQ(out.replies, c.replies);
        EXPECT_EQ(out.data, "");
        EXPECT_EQ(codec.terminal_type_answer(), c.answer);
        EXPECT_EQ(codec.terminal_type(), c.type);
        EXPECT_EQ(codec.window_size().columns, c.columns);
        EXPECT_EQ(codec.window_size().rows, c.rows);
    }
}

TEST(Telnet, OutputDoublesFFh) {
    std::string out;
    const uint8_t data[] = {'A', 0xFF, 0xFF, 0x0D, 0x00};
    // Without a room argument everything is encoded. CR NUL passes unchanged: doubling FFh is all
    // that is done to the bytes.
    TelnetCodec::encode(data, sizeof data, out);
    EXPECT_EQ(out, bytes({'A', 255, 255, 255, 255, 13, 0}));
}

// A doubled FFh is never cut in two at the edge of the room.
TEST(Telnet, OutputTakesWhatFitsTheRoom) {
    struct Case {
        size_t room, taken;
        std::string wire;
    };
    // `taken` counts bytes of input, `wire` is what they became. With a room of 2, 'A' fills one
    // place and the FFh needs two, so it waits and one place stays empty. With 3 both fit: two
    // bytes taken, three written.
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, "A"},
        {2, 1, "A"},
        {3, 2, bytes({'A', 255, 255})},
        {4, 3, bytes({'A', 255, 255, 'B'})},
        {9, 3, bytes({'A', 255, 255, 'B'})},
    };
    const uint8_t data[] = {'A', 0xFF, 'B'};
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(TelnetCodec::encode(data, sizeof data, c.room, out), c.taken)
            << "room " << c.room;
        EXPECT_EQ(out, c.wire) << "room " << c.room;
    }
}

// A byte by itself, as a UART hands on the first of every burst.
TEST(Telnet, OutputOfOneByteTakesWhatFitsTheRoom) {
    struct Case {
        const char* name;
        uint8_t byte;
        size_t room, taken;
        std::string wire;
    };
    const Case cases[] = {
        {"letter_without_room", 'A', 0, 0, ""},
        {"letter", 'A', 1, 1, "A"},
        {"ffh_without_room_for_its_double", 0xFF, 1, 0, ""},
        {"ffh", 0xFF, 2, 1, bytes({255, 255})},
    };
    for (const Case& c : cases) {
        // Text already in `out` shows that encoding appends, and that a byte which does not fit
        // leaves the string untouched.
        std::string out = "before";
        EXPECT_EQ(TelnetCodec::encode(&c.byte, 1, c.room, out), c.taken) << c.name;
        EXPECT_EQ(out, "before" + c.wire) << c.name;
    }
}

// Each FFh of a run is doubled whole or left with what follows it for later.
TEST(Telnet, OutputWithSeveralFFhTakesWhatFitsTheRoom) {
    const uint8_t data[] = {'A', 0xFF, 0xFF, 'B', 0xFF};
    const std::string whole = bytes({'A', 255, 255, 255, 255, 'B', 255, 255});
    // Indexed by room. The five bytes end at wire lengths 1, 3, 5, 6 and 8, so a room of 4 still
    // takes two bytes and a room of 7 still takes four.
    const size_t taken_by_room[] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5};
    for (size_t room = 0; room < std::size(taken_by_room); ++room) {
        std::string out = "before";
        size_t taken = TelnetCodec::encode(data, sizeof data, room, out);
        EXPECT_EQ(taken, taken_by_room[room]) << "room " << room;
        std::string rest;
        // Encoding resumes at the first byte not taken, as a sender must do once it has room
        // again. Both parts joined must equal the whole, so no byte is lost or sent twice at any
        // cut.
        TelnetCodec::encode(data + taken, sizeof data - taken, rest);
        EXPECT_EQ(out + rest, "before" + whole) << "room " << room;
        EXPECT_LE(out.size() - std::strlen("before"), room) << "room " << room;
    }
}

}  // namespace
