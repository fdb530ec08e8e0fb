// Fuzz target: the telnet layer on whatever a caller's client sends, whole or in pieces, and data through encode and decode.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/telnet.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "telnet: %s\n", what);
    std::abort();
}

struct Decoded {
    std::string data;
    std::string replies;
};

// The input decoded in pieces whose lengths come from `cuts`, in turn.
Decoded decode_in_pieces(const uint8_t* bytes, size_t size, bool opened, const uint8_t* cuts,
                         size_t cut_count) {
    host::TelnetCodec codec;
    Decoded out;
    if (opened) codec.open_session();
    size_t at = 0;
    for (size_t piece = 0; at < size; ++piece) {
        size_t length = cut_count == 0 ? size : size_t(cuts[piece % cut_count] % 9) + 1;
        if (length > size - at) length = size - at;
        codec.decode(bytes + at, length, out.data, out.replies);
        at += length;
    }
    return out;
}

}  // namespace

// The first byte: whether the session was opened with our offers, and how
// many of the next bytes cut the rest into pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool opened = data[0] & 1;
    size_t cut_count = size_t(data[0] >> 1) % 8;
    if (cut_count > size - 1) cut_count = size - 1;
    const uint8_t* cuts = data + 1;
    const uint8_t* bytes = cuts + cut_count;
    const size_t count = size - 1 - cut_count;

    // Where TCP splits the stream changes nothing.
    const Decoded whole = decode_in_pieces(bytes, count, opened, nullptr, 0);
    const Decoded pieces = decode_in_pieces(bytes, count, opened, cuts, cut_count);
    if (whole.data != pieces.data) fail("the data depends on where the input was cut");
    if (whole.replies != pieces.replies) fail("the replies depend on where the input was cut");

    // What the door sends reaches the caller as it was; end-of-line folding
    // aside, so the round trip takes data without CR.
    std::string sent;
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != host::telnet::cr) sent += char(bytes[i]);
    std::string wire;
    host::TelnetCodec::encode(reinterpret_cast<const uint8_t*>(sent.data()), sent.size(), wire);
    host::TelnetCodec reader;
    Decoded back;
    reader.decode(
        reinterpret_cast<const uint8_t*>(wire.data()), wire.size(), back.data, back.replies);
    if (back.data != sent) fail("encoded data did not decode to itself");
    if (!back.replies.empty()) fail("plain data drew replies");
    return 0;
}
