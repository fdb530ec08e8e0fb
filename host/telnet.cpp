// The telnet protocol on a caller's connection.
#include "host/telnet.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// Asked only when a DO arrives for an option in state no, for example when a caller who refused
// our offer with DONT changes its mind.
bool we_offer(uint8_t option) {
    return option == telnet::binary || option == telnet::echo ||
           option == telnet::suppress_go_ahead;
}

bool we_accept(uint8_t option) {
    // Echo is left out because we echo ourselves: with both sides echoing, a byte would go back
    // and forth without end.
    return option == telnet::binary || option == telnet::suppress_go_ahead ||
           option == telnet::terminal_type || option == telnet::window_size;
}

// For TERMINAL-TYPE and SEND the bytes are 255 250 24 1 255 240.
void subnegotiate(uint8_t option, uint8_t verb, std::string& replies) {
    replies += char(telnet::iac);
    replies += char(telnet::sb);
    replies += char(option);
    replies += char(verb);
    replies += char(telnet::iac);
    replies += char(telnet::se);
}

}  // namespace

void TelnetCodec::reply(uint8_t verb, uint8_t option, std::string& replies) {
    replies += char(telnet::iac);
    replies += char(verb);
    replies += char(option);
}

// Call this before the first decode: it overwrites the state of these options, whatever was agreed
// before.
std::string TelnetCodec::open_session() {
    std::string offers;
    for (uint8_t option : {telnet::binary, telnet::echo, telnet::suppress_go_ahead}) {
        // want_yes records that the offer is out, so that negotiate takes the caller's DO as the
        // answer to it and sends no second WILL.
        local_[option] = OptionState::want_yes;
        reply(telnet::will, option, offers);
    }
    for (uint8_t option :
         {telnet::binary, telnet::suppress_go_ahead, telnet::terminal_type, telnet::window_size}) {
        remote_[option] = OptionState::want_yes;
        reply(telnet::do_, option, offers);
    }
    return offers;
}

// An offer still waiting for its answer (want_yes) does not count as enabled.
bool TelnetCodec::local_enabled(uint8_t option) const { return local_[option] == OptionState::yes; }
bool TelnetCodec::remote_enabled(uint8_t option) const {
    return remote_[option] == OptionState::yes;
}

// A terminal ends a line with CR LF or CR NUL; the door expects the CR alone.
// A caller sending binary (RFC 856) pads no CR, so a NUL after it is data.
void TelnetCodec::take_data_byte(uint8_t byte, std::string& data) {
    // The flag outlives the call, so a CR at the end of one packet and its LF at the start of the
    // next still fold into one.
    bool follows_cr = after_cr_;
    // Set before the returns below, so a dropped byte clears it: CR LF LF gives the door CR LF,
    // only the first LF being part of the line end.
    after_cr_ = byte == telnet::cr;
    if (follows_cr && byte == telnet::lf) return;
    if (follows_cr && byte == telnet::nul && !remote_enabled(telnet::binary)) return;
    data += char(byte);
}

void TelnetCodec::take_command(uint8_t byte) {
    switch (byte) {
    case telnet::will:
    case telnet::wont:
    case telnet::do_:
    case telnet::dont:
        // Kept in a member because the option byte may come only with the next call to decode.
        verb_ = byte;
        parse_ = Parse::option;
        break;
    case telnet::sb:
        subnegotiation_.clear();
        parse_ = Parse::subnegotiation;
        break;
    default:  // NOP, GA, AYT, BRK and the rest carry nothing for the door
        parse_ = Parse::data;
        break;
    }
}

void TelnetCodec::negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    switch (verb) {
    // In state yes a DO changes nothing, matches neither test and gets no answer; WILL below works
    // the same way.
    case telnet::do_:
        if (local_[option] == OptionState::want_yes) {
            local_[option] = OptionState::yes;
        } else if (local_[option] == OptionState::no) {
            if (we_offer(option)) {
                local_[option] = OptionState::yes;
                reply(telnet::will, option, replies);
            } else {
                refuse(local_refused_[option], telnet::wont, option, replies);
            }
        }
        break;
    case telnet::dont:
        // From yes, the WONT confirms the change. From want_yes, the DONT is itself the answer to
        // our offer and needs none.
        if (local_[option] == OptionState::yes) reply(telnet::wont, option, replies);
        local_[option] = OptionState::no;
        break;
    case telnet::will:
        if (remote_[option] == OptionState::want_yes) {
            remote_[option] = OptionState::yes;
            // Our DO went out with the offers, so none is sent here; for TERMINAL-TYPE, remote_now
            // still asks for the name.
            remote_now(true, option, replies);
        } else if (remote_[option] == OptionState::no) {
            if (we_accept(option)) {
                remote_[option] = OptionState::yes;
                reply(telnet::do_, option, replies);
                remote_now(true, option, replies);
            } else {
                refuse(remote_refused_[option], telnet::dont, option, replies);
            }
        }
        break;
    case telnet::wont:
        if (remote_[option] == OptionState::yes) reply(telnet::dont, option, replies);
        remote_[option] = OptionState::no;
        remote_now(false, option, replies);
        break;
    }
}

void TelnetCodec::refuse(bool& refused, uint8_t verb, uint8_t option, std::string& replies) {
    // The flag is not cleared again, and each direction has its own: refusing DO for an option
    // leaves the answer to WILL for it still to be said.
    if (refused) return;
    refused = true;
    reply(verb, option, replies);
}

// The caller has begun or refused to do `option`.
void TelnetCodec::remote_now(bool enabled, uint8_t option, std::string& replies) {
    if (option != telnet::terminal_type) return;
    if (enabled) {
        // Agreeing to the option does not yet give the name; the caller sends it only when asked
        // with SEND.
        subnegotiate(telnet::terminal_type, telnet::send, replies);
    } else if (type_answer_ == TerminalTypeAnswer::pending) {
        // Reached only while no answer is known, so a WONT after a name was given does not undo
        // it.
        type_answer_ = TerminalTypeAnswer::refused;
    }
}

// IAC SB TERMINAL-TYPE IS name IAC SE, and IAC SB NAWS w w h h IAC SE (each
// a 16-bit number, high byte first); other subnegotiations carry nothing
// for us.
void TelnetCodec::take_subnegotiation() {
    const std::string& sb = subnegotiation_;
    // Two bytes are enough, so IS with no name after it counts as named with an empty type. Once
    // named, later names are ignored.
    if (sb.size() >= 2 && uint8_t(sb[0]) == telnet::terminal_type && uint8_t(sb[1]) == telnet::is &&
        type_answer_ != TerminalTypeAnswer::named) {
        type_answer_ = TerminalTypeAnswer::named;
        terminal_type_ = sb.substr(2, max_terminal_type);
    } else if (sb.size() == 5 && uint8_t(sb[0]) == telnet::window_size) {
        // The casts matter where char is signed. Bytes 1 and 44 make 256 + 44 = 300 columns. A 255
        // in a size comes doubled on the wire but is stored once, so the length is still 5.
        window_.columns = uint8_t(sb[1]) << 8 | uint8_t(sb[2]);
        window_.rows = uint8_t(sb[3]) << 8 | uint8_t(sb[4]);
    }
    subnegotiation_.clear();
}

// The parser's state lives in members, so a command cut anywhere by a packet's end goes on in the
// next call.
void TelnetCodec::decode(const uint8_t* bytes, size_t count, std::string& data,
                         std::string& replies) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t byte = bytes[i];
        switch (parse_) {
        case Parse::data:
            if (byte == telnet::iac) {
                parse_ = Parse::command;
            } else {
                take_data_byte(byte, data);
            }
            break;
        case Parse::command:
            if (byte == telnet::iac) {
                parse_ = Parse::data;
                // IAC IAC is the data byte 255. It goes through take_data_byte so that it also
                // ends a pending CR.
                take_data_byte(byte, data);
            } else {
                take_command(byte);
            }
            break;
        case Parse::option:
            negotiate(verb_, byte, replies);
            parse_ = Parse::data;
            break;
        case Parse::subnegotiation:
            if (byte == telnet::iac) {
                parse_ = Parse::subnegotiation_command;
            } else if (subnegotiation_.size() < max_subnegotiation) {
                // Bytes beyond the limit are dropped, but the parser stays in this state until IAC
                // SE, so a long subnegotiation does not spill into the door's input.
                subnegotiation_ += char(byte);
            }
            break;
        case Parse::subnegotiation_command:
            // IAC SE ends it; IAC IAC is a data byte of the subnegotiation.
            if (byte == telnet::se) {
                take_subnegotiation();
                parse_ = Parse::data;
            } else {
                if (byte == telnet::iac && subnegotiation_.size() < max_subnegotiation)
                    subnegotiation_ += char(byte);
                // Any other command inside a subnegotiation is skipped and the subnegotiation goes
                // on.
                parse_ = Parse::subnegotiation;
            }
            break;
        }
    }
}

void TelnetCodec::encode(const uint8_t* bytes, size_t count, std::string& out) {
    // Twice the count is the worst case, every byte an IAC, so all of them are taken.
    encode(bytes, count, 2 * count, out);
}

// May take fewer than `count`; the caller must offer the rest again. "A", IAC, "B" with room 3
// puts out "A" IAC IAC and returns 2; with room 2 it puts out "A" and returns 1.
size_t TelnetCodec::encode(const uint8_t* bytes, size_t count, size_t room, std::string& out) {
    // The runs between IACs, nearly all of the text, go in one piece each.
    static constexpr char doubled_iac[] = {char(telnet::iac), char(telnet::iac)};
    // A byte by itself (a UART's first of every burst) needs no search.
    if (count == 1 && room > 0 && bytes[0] != telnet::iac) {
        out.push_back(char(bytes[0]));
        return 1;
    }
    // Without an IAC each byte makes one wire byte, so comparing the count with the room is
    // enough.
    if (count <= room && std::memchr(bytes, telnet::iac, count) == nullptr) {
        out.append(reinterpret_cast<const char*>(bytes), count);
        return count;
    }
    size_t taken = 0;
    while (taken < count && room > 0) {
        const size_t span = std::min(count - taken, room);
        const uint8_t* from = bytes + taken;
        const void* iac = std::memchr(from, telnet::iac, span);
        const size_t run = iac != nullptr ? size_t(static_cast<const uint8_t*>(iac) - from) : span;
        out.append(reinterpret_cast<const char*>(from), run);
        taken += run;
        room -= run;
        // With no IAC in the span, either the bytes or the room are used up. With room for only
        // one byte the IAC waits for a later call, as half a pair would be read as the start of a
        // command.
        if (iac == nullptr || room < sizeof doubled_iac) break;
        out.append(doubled_iac, sizeof doubled_iac);
        // The IAC counts as one byte taken though it used two of the room.
        ++taken;
        room -= sizeof doubled_iac;
    }
    return taken;
}

}  // namespace host
