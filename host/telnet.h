// The telnet protocol on a caller's connection: option negotiation, command
// stripping and end-of-line folding on input, IAC doubling on output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

namespace telnet {

enum Command : uint8_t {
    se = 240,  // end of subnegotiation
    nop = 241,
    sb = 250,  // start of subnegotiation
    will = 251,
    wont = 252,
    do_ = 253,
    dont = 254,
    iac = 255,  // interpret as command
};

enum Option : uint8_t {
    binary = 0,
    echo = 1,
    suppress_go_ahead = 3,
    terminal_type = 24,  // RFC 1091
    window_size = 31,    // NAWS, RFC 1073
};

// The first byte of a TERMINAL-TYPE subnegotiation.
enum TerminalTypeVerb : uint8_t {
    is = 0,
    send = 1,
};

constexpr uint8_t cr = 0x0D;
constexpr uint8_t lf = 0x0A;
constexpr uint8_t nul = 0x00;

}  // namespace telnet

// What the caller's side said of its terminal's type.
enum class TerminalTypeAnswer {
    pending,  // nothing yet
    refused,  // WONT TERMINAL-TYPE
    named,    // IS and a name
};

struct WindowSize {
    int columns = 0;
    int rows = 0;
};

// The server's side of a telnet session. We offer to echo and to send binary
// without go-ahead, and ask the caller to send binary without go-ahead and
// to tell its terminal's type and window size; any other option is refused.
// Negotiation keeps RFC 1143's per-option states, and a request that changes
// no option's state gets no answer: two agreeing sides never answer each
// other in a loop, and a caller repeating a request gets nothing back for
// it. A refusal is said once per option and direction; the same request
// after it is ignored.
class TelnetCodec {
  public:
    // The longest terminal type name kept; longer names are cut.
    static constexpr size_t max_terminal_type = 40;

    // The offers that open the session; the options then await their answers.
    std::string open_session();

    // Takes bytes from the network: the caller's data is appended to `data`,
    // the answers to send back to `replies`.
    void decode(const uint8_t* bytes, size_t count, std::string& data, std::string& replies);

    // Appends data bytes to `out` as they go on the wire.
    static void encode(const uint8_t* bytes, size_t count, std::string& out);
    // The same for as many of the bytes as make at most `room` wire bytes;
    // returns how many were taken.
    static size_t encode(const uint8_t* bytes, size_t count, size_t room, std::string& out);

    bool local_enabled(uint8_t option) const;   // we do it
    bool remote_enabled(uint8_t option) const;  // the caller does it

    // The first name the caller's TERMINAL-TYPE gave, as sent.
    TerminalTypeAnswer terminal_type_answer() const { return type_answer_; }
    const std::string& terminal_type() const { return terminal_type_; }
    // The window size last reported by NAWS; 0 x 0 when none was.
    WindowSize window_size() const { return window_; }

  private:
    enum class Parse : uint8_t {
        data,
        command,
        option,
        subnegotiation,
        subnegotiation_command
    };
    enum class OptionState : uint8_t {
        no,
        yes,
        want_yes
    };

    void take_data_byte(uint8_t byte, std::string& data);
    void take_command(uint8_t byte);
    void negotiate(uint8_t verb, uint8_t option, std::string& replies);
    void remote_now(bool enabled, uint8_t option, std::string& replies);
    // Says `verb` (WONT or DONT) for `option` unless it was said already.
    static void refuse(bool& refused, uint8_t verb, uint8_t option, std::string& replies);
    void take_subnegotiation();
    static void reply(uint8_t verb, uint8_t option, std::string& replies);

    // A subnegotiation's bytes after IAC SB, IAC IAC taken as one; no
    // answer we read is longer.
    static constexpr size_t max_subnegotiation = 64;

    Parse parse_ = Parse::data;
    uint8_t verb_ = 0;
    bool after_cr_ = false;
    OptionState local_[256] = {};
    OptionState remote_[256] = {};
    bool local_refused_[256] = {};
    bool remote_refused_[256] = {};
    std::string subnegotiation_;
    TerminalTypeAnswer type_answer_ = TerminalTypeAnswer::pending;
    std::string terminal_type_;
    WindowSize window_;
};

}  // namespace host
