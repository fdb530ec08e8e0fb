// The caller's terminal, on the host side of the line: code page 437 as UTF-8 and a cursor home after each clear for terminals that need them.
#include "host/caller_terminal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace host {

namespace {

constexpr uint8_t escape = 0x1B;
constexpr uint8_t control_sequence_introducer = '[';
constexpr char clear_screen_parameters[] = "2";     // ED 2: the whole screen
constexpr char cursor_home[] = "\x1b[H";            // CUP
constexpr char own_colours[] = "\x1b[0m";           // SGR 0: the terminal's own colours
constexpr char control_sequence_start[] = "\x1b[";  // CSI
constexpr uint8_t first_high_byte = 0x80;

// Final bytes of the control sequences the layer looks at.
constexpr char select_graphic_rendition = 'm';
constexpr char erase_in_display = 'J';
constexpr char erase_in_line = 'K';

// SGR parameters.
constexpr int sgr_reset = 0;
constexpr int sgr_first_foreground = 30, sgr_last_foreground = 37;
constexpr int sgr_extended_foreground = 38, sgr_default_foreground = 39;
constexpr int sgr_first_background = 40, sgr_last_background = 47;
constexpr int sgr_extended_background = 48, sgr_default_background = 49;
constexpr int sgr_first_bright_foreground = 90, sgr_last_bright_foreground = 97;
constexpr int sgr_first_bright_background = 100, sgr_last_bright_background = 107;
constexpr int sgr_indexed_colour = 5;  // 38;5;n and 48;5;n; otherwise 38;2;r;g;b
// What a BBS terminal shows where no colour was set: light grey on black.
constexpr char bbs_foreground[] = "37";
constexpr char bbs_background[] = "40";

// Bounds of what the layer keeps for a side that does not take it.
constexpr size_t held_limit = 64 * 1024;
constexpr size_t output_limit = 16 * 1024;
constexpr size_t caller_limit = 4 * 1024;

// The caller's screens draw on rows 1 to 23 of 80 columns.
constexpr int screen_columns = 80;
constexpr int screen_rows = 23;

// Names of terminal types by their beginning, lower-cased.
constexpr const char* bbs_terminals[] = {
    "ansi",
    "syncterm",
    "pcansi",
    "cterm",
    "netrunner",
    "mtelnet",
    "qodem",
    "avatar",
};
constexpr const char* open_terminals[] = {
    "xterm", "screen", "tmux",    "putty",   "vt1",       "vt2",    "vt3",    "vt4",    "vt5",
    "linux", "rxvt",   "konsole", "gnome",   "alacritty", "kitty",  "foot",   "st-",    "wezterm",
    "iterm", "eterm",  "mlterm",  "contour", "ghostty",   "cygwin", "dtterm", "nsterm",
};

bool begins_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// ESC [ row ; column R: the answer to DSR 6, from `from` on. Gives the
// column and where the answer begins and ends.
bool find_position_report(const std::string& text, size_t from, int& column, size_t& begin,
                          size_t& end) {
    for (size_t at = text.find(char(escape), from); at != std::string::npos;
         at = text.find(char(escape), at + 1)) {
        size_t i = at + 1;
        if (i >= text.size() || text[i] != '[') continue;
        ++i;
        size_t row_digits = 0;
        while (i < text.size() && std::isdigit(uint8_t(text[i]))) ++i, ++row_digits;
        if (row_digits == 0 || i >= text.size() || text[i] != ';') continue;
        ++i;
        int value = 0;
        size_t column_digits = 0;
        while (i < text.size() && std::isdigit(uint8_t(text[i])) && column_digits < 5)
            value = value * 10 + (text[i++] - '0'), ++column_digits;
        if (column_digits == 0 || i >= text.size() || text[i] != 'R') continue;
        column = value;
        begin = at;
        end = i + 1;
        return true;
    }
    return false;
}

// A line on the title screen for a caller whose window is smaller than the
// door's screens: the longest form that fits the window's width with its
// last column left free.
struct NoteForm {
    const char* text;
    bool names_window;  // the window's size comes first, then the screens'
};
constexpr NoteForm note_forms[] = {
    {"Your window is %dx%d; these screens need %dx%d, please enlarge it.", true},
    {"Your window is %dx%d; please enlarge it to %dx%d.", true},
    {"Please enlarge your window to %dx%d.", false},
    {"Enlarge to %dx%d.", false},
};

std::string window_note(WindowSize window) {
    char text[96] = {};
    for (const NoteForm& form : note_forms) {
        if (form.names_window)
            std::snprintf(text,
                          sizeof text,
                          form.text,
                          window.columns,
                          window.rows,
                          screen_columns,
                          screen_rows);
        else
            std::snprintf(text, sizeof text, form.text, screen_columns, screen_rows);
        if (std::strlen(text) < size_t(window.columns)) break;
    }
    std::string note = text;
    if (window.columns > 1 && note.size() > size_t(window.columns - 1))
        note.resize(size_t(window.columns - 1));
    return note + "\r";
}

// The numbers of an SGR sequence's parameters; an empty one counts as 0.
struct SgrNumbers {
    int value[CallerTerminal::sequence_limit] = {};
    size_t count = 0;
};

SgrNumbers sgr_numbers(std::string_view parameters) {
    SgrNumbers numbers;
    int value = 0;
    for (char c : parameters) {
        if (c == ';') {
            numbers.value[numbers.count++] = value;
            value = 0;
        } else if (std::isdigit(uint8_t(c)) && value < 1000) {
            value = value * 10 + (c - '0');
        }
    }
    numbers.value[numbers.count++] = value;
    return numbers;
}

const pc::RealClock host_clock;

}  // namespace

TerminalFamily terminal_family(const std::string& name) {
    std::string lower;
    for (char c : name) lower += char(std::tolower(uint8_t(c)));
    for (const char* prefix : bbs_terminals)
        if (begins_with(lower, prefix)) return TerminalFamily::bbs;
    for (const char* prefix : open_terminals)
        if (begins_with(lower, prefix)) return TerminalFamily::open;
    return TerminalFamily::unknown;
}

CallerTerminal::CallerTerminal(std::unique_ptr<pc::WaitableLine> line, TerminalSetting setting,
                               const TelnetCodec* telnet, const pc::Clock& clock)
    : line_(std::move(line)), telnet_(telnet), clock_(clock),
      deadline_(clock.now() + terminal_detection_limit) {
    if (setting == TerminalSetting::utf8) {
        decide(true, true);
    } else if (telnet_ == nullptr) {
        start_probe();
    }
}

CallerTerminal::~CallerTerminal() { hand_back(); }

// The door is done before the terminal was told (it ended at once, or hangs
// up): what it wrote goes out as it is.
void CallerTerminal::decide_now() {
    advance();
    if (stage_ != Stage::decided) decide(false, stage_ == Stage::probing);
    push_output();
}

// The door is done with the caller (it hangs up, or the line closes): what
// it wrote goes out, and a terminal painted black gets its own colours back.
void CallerTerminal::hand_back() {
    decide_now();
    flush_sequence();
    if (paints_black() && !handed_back_) {
        handed_back_ = true;
        output_ += own_colours;
    }
    push_output();
}

// Dropping DTR hangs up.
void CallerTerminal::set_dtr(bool on) {
    if (dtr_ && !on) hand_back();
    dtr_ = on;
    line_->set_dtr(on);
}

// The door's bytes go straight to the line once nothing is to be done to them.
bool CallerTerminal::passes_through() const {
    return stage_ == Stage::decided && !utf8_ && !home_after_clear_ && sequence_size_ == 0 &&
           output_sent_ == output_.size() && input_read_ == input_.size();
}

void CallerTerminal::start_probe() {
    stage_ = Stage::probing;
    output_.append(terminal_probe);
    push_output();
}

// Takes the two position reports out of what the caller sent; true once both came.
bool CallerTerminal::take_probe_answers() {
    int before = 0, after = 0;
    size_t first_begin = 0, first_end = 0, second_begin = 0, second_end = 0;
    if (!find_position_report(from_caller_, 0, before, first_begin, first_end)) return false;
    if (!find_position_report(from_caller_, first_end, after, second_begin, second_end))
        return false;
    from_caller_.erase(second_begin, second_end - second_begin);
    from_caller_.erase(first_begin, first_end - first_begin);
    // One column: the two bytes made one character.
    decide(after - before == 1, true);
    return true;
}

void CallerTerminal::advance() {
    if (stage_ == Stage::decided) return;
    read_from_line();
    if (stage_ == Stage::asking_type && telnet_ != nullptr) {
        switch (telnet_->terminal_type_answer()) {
        case TerminalTypeAnswer::pending: break;
        case TerminalTypeAnswer::refused: decide(false, false); return;
        case TerminalTypeAnswer::named:
            if (terminal_family(telnet_->terminal_type()) == TerminalFamily::open) {
                start_probe();
            } else {
                decide(false, false);
                return;
            }
            break;
        }
    }
    if (stage_ == Stage::probing && take_probe_answers()) return;
    // A terminal that does not answer gets the door's bytes; one that named
    // an open type still gets its home after each clear.
    if (clock_.now() >= deadline_) decide(false, stage_ == Stage::probing);
}

void CallerTerminal::decide(bool utf8, bool home_after_clear) {
    stage_ = Stage::decided;
    utf8_ = utf8;
    home_after_clear_ = home_after_clear;
    std::string typed;
    typed.swap(from_caller_);
    take_caller_bytes(reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    std::string held;
    held.swap(held_);
    put_door_bytes(reinterpret_cast<const uint8_t*>(held.data()), held.size());
    push_output();
}

void CallerTerminal::read_from_line() {
    uint8_t buffer[512];
    while (from_caller_.size() < caller_limit) {
        size_t n = line_->read(buffer, std::min(sizeof buffer, caller_limit - from_caller_.size()));
        if (n == 0) break;
        from_caller_.append(reinterpret_cast<const char*>(buffer), n);
    }
}

// A character with no code page 437 form is dropped; so is a non-ASCII one
// whose form would be a control byte or DEL (the pictures of 01h-1Fh, 7Fh).
void CallerTerminal::take_caller_bytes(const uint8_t* bytes, size_t count) {
    if (input_read_ == input_.size()) input_.clear(), input_read_ = 0;
    if (!utf8_) {
        input_.append(reinterpret_cast<const char*>(bytes), count);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::optional<char32_t> character = decoder_.take(bytes[i]);
        if (!character) continue;
        std::optional<uint8_t> byte = unicode_to_cp437(*character);
        if (!byte || (*character >= first_high_byte && *byte < first_high_byte)) continue;
        input_ += char(*byte);
    }
}

void CallerTerminal::put_door_bytes(const uint8_t* data, size_t count) {
    const uint8_t* const end = data + count;
    while (data < end) {
        if (sequence_size_ != 0) {
            data = take_sequence_bytes(data, end);
            continue;
        }
        data = utf8_ ? put_text_as_utf8(data, end) : put_text(data, end);
        if (data == end) break;
        sequence_[sequence_size_++] = char(escape);
        ++data;
    }
}

// The door's bytes up to the next ESC, as they are.
const uint8_t* CallerTerminal::put_text(const uint8_t* from, const uint8_t* end) {
    const void* found = std::memchr(from, escape, size_t(end - from));
    const uint8_t* to = found != nullptr ? static_cast<const uint8_t*>(found) : end;
    output_.append(reinterpret_cast<const char*>(from), size_t(to - from));
    return to;
}

// The same with each byte from 80h in UTF-8, gathered here and appended a
// piece at a time.
const uint8_t* CallerTerminal::put_text_as_utf8(const uint8_t* from, const uint8_t* end) {
    constexpr size_t piece = 256;
    char gathered[piece + sizeof(Utf8Form::bytes)];
    size_t size = 0;
    for (; from < end && *from != escape; ++from) {
        if (size >= piece) {
            output_.append(gathered, size);
            size = 0;
        }
        if (*from < first_high_byte) {
            gathered[size++] = char(*from);
        } else {
            const Utf8Form& form = cp437_as_utf8(*from);
            std::memcpy(gathered + size, form.bytes, sizeof form.bytes);
            size += form.size;
        }
    }
    output_.append(gathered, size);
    return from;
}

// Takes what belongs to the escape sequence under way from `from` on, and
// returns where the door's other bytes begin; a byte that cannot belong to
// it lets the sequence go out as it came.
const uint8_t* CallerTerminal::take_sequence_bytes(const uint8_t* from, const uint8_t* end) {
    constexpr uint8_t first_parameter = 0x20, last_parameter = 0x3F;
    constexpr uint8_t first_final = 0x40, last_final = 0x7E;
    if (sequence_size_ == 1) {
        if (*from != control_sequence_introducer) {
            flush_sequence();
            return from;
        }
        sequence_[sequence_size_++] = char(*from++);
    }
    while (from < end && *from >= first_parameter && *from <= last_parameter &&
           sequence_size_ < sequence_limit)
        sequence_[sequence_size_++] = char(*from++);
    if (from == end) return from;
    if (*from >= first_final && *from <= last_final) {
        end_control_sequence(char(*from));
        return from + 1;
    }
    flush_sequence();
    return from;
}

void CallerTerminal::flush_sequence() {
    output_.append(sequence_, sequence_size_);
    sequence_size_ = 0;
}

void CallerTerminal::end_control_sequence(char final_byte) {
    const std::string_view parameters = std::string_view(sequence_, sequence_size_).substr(2);
    const bool clears_screen =
        final_byte == erase_in_display && parameters == clear_screen_parameters;
    if (paints_black() && final_byte == select_graphic_rendition) {
        paint_rendition(parameters);
    } else {
        // An erase fills with the colours in force.
        const bool erases = final_byte == erase_in_display || final_byte == erase_in_line;
        if (paints_black() && erases && (foreground_own_ || background_own_)) {
            output_ += control_sequence_start;
            append_bbs_colours(false);
            output_ += select_graphic_rendition;
        }
        output_ += control_sequence_start;
        output_ += parameters;
        output_ += final_byte;
    }
    sequence_size_ = 0;
    if (clears_screen) after_clear();
}

// The door's colour sequences leave the background (and after a reset the
// foreground) to the terminal, counting on a BBS terminal's light grey on
// black: where a sequence leaves either to the terminal, it gets them.
void CallerTerminal::paint_rendition(std::string_view parameters) {
    const SgrNumbers numbers = sgr_numbers(parameters);
    for (size_t i = 0; i < numbers.count; ++i) {
        int n = numbers.value[i];
        if (n == sgr_reset) {
            foreground_own_ = background_own_ = true;
        } else if ((n >= sgr_first_foreground && n <= sgr_last_foreground) ||
                   (n >= sgr_first_bright_foreground && n <= sgr_last_bright_foreground)) {
            foreground_own_ = false;
        } else if ((n >= sgr_first_background && n <= sgr_last_background) ||
                   (n >= sgr_first_bright_background && n <= sgr_last_bright_background)) {
            background_own_ = false;
        } else if (n == sgr_default_foreground) {
            foreground_own_ = true;
        } else if (n == sgr_default_background) {
            background_own_ = true;
        } else if (n == sgr_extended_foreground || n == sgr_extended_background) {
            if (n == sgr_extended_foreground)
                foreground_own_ = false;
            else
                background_own_ = false;
            bool indexed = i + 1 < numbers.count && numbers.value[i + 1] == sgr_indexed_colour;
            i += indexed ? 2 : 4;
        }
    }
    output_ += control_sequence_start;
    if (parameters.empty())
        output_ += char('0' + sgr_reset);
    else
        output_ += parameters;
    append_bbs_colours(true);
    output_ += select_graphic_rendition;
}

// ";37", ";40", both or nothing (without the first ';' where no parameter
// comes before): the SGR parameters that give the colours still left to
// the terminal those of a BBS terminal.
void CallerTerminal::append_bbs_colours(bool after_parameters) {
    bool separate = after_parameters;
    for (auto [own, colour] :
         {std::pair{foreground_own_, bbs_foreground}, std::pair{background_own_, bbs_background}}) {
        if (!own) continue;
        if (separate) output_ += ';';
        output_ += colour;
        separate = true;
    }
    foreground_own_ = background_own_ = false;
}

// The title screen leaves its first row empty: a caller of today whose
// window cannot hold the screens is told so there, once.
void CallerTerminal::after_clear() {
    if (home_after_clear_) output_ += cursor_home;
    if (window_noted_) return;
    window_noted_ = true;
    if (telnet_ == nullptr || !home_after_clear_) return;
    WindowSize window = telnet_->window_size();
    bool known = window.columns > 0 && window.rows > 0;
    if (known && (window.columns < screen_columns || window.rows < screen_rows))
        output_ += window_note(window);
}

void CallerTerminal::push_output() {
    while (output_sent_ < output_.size()) {
        size_t n = line_->write(reinterpret_cast<const uint8_t*>(output_.data()) + output_sent_,
                                output_.size() - output_sent_);
        if (n == 0) break;
        output_sent_ += n;
    }
    if (output_sent_ == output_.size()) {
        output_.clear();
        output_sent_ = 0;
    }
}

size_t CallerTerminal::read(uint8_t* buffer, size_t max) {
    advance();
    if (passes_through()) return line_->read(buffer, max);
    if (stage_ == Stage::decided && input_read_ == input_.size()) {
        uint8_t raw[512];
        size_t n = line_->read(raw, sizeof raw);
        take_caller_bytes(raw, n);
    }
    size_t n = std::min(max, input_.size() - input_read_);
    std::copy_n(input_.data() + input_read_, n, buffer);
    input_read_ += n;
    return n;
}

size_t CallerTerminal::available() {
    advance();
    if (passes_through()) return line_->available();
    size_t waiting = input_.size() - input_read_;
    // The line's bytes may make fewer characters; at least one more is there.
    if (waiting == 0 && stage_ == Stage::decided && line_->available() > 0) return 1;
    return waiting;
}

size_t CallerTerminal::write(const uint8_t* data, size_t count) {
    if (passes_through()) return line_->write(data, count);
    return write_held_back(data, count);
}

size_t CallerTerminal::write_held_back(const uint8_t* data, size_t count) {
    advance();
    if (stage_ != Stage::decided) {
        size_t n = std::min(count, held_limit - std::min(held_limit, held_.size()));
        held_.append(reinterpret_cast<const char*>(data), n);
        return n;
    }
    push_output();
    if (passes_through()) return line_->write(data, count);
    if (output_.size() - output_sent_ >= output_limit) return 0;
    put_door_bytes(data, count);
    push_output();
    return count;
}

pc::ModemStatus CallerTerminal::modem_status() {
    advance();
    return line_->modem_status();
}

void CallerTerminal::service() {
    line_->service();
    advance();
    push_output();
}

bool CallerTerminal::wants_room() const {
    return line_->wants_room() || output_sent_ < output_.size();
}

std::optional<pc::Nanos> CallerTerminal::next_event(pc::Nanos now) {
    std::optional<pc::Nanos> next = line_->next_event(now);
    if (stage_ != Stage::decided) next = next ? std::min(*next, deadline_) : deadline_;
    return next;
}

bool CallerTerminal::input_drained() const {
    return line_->input_drained() && input_read_ == input_.size() && from_caller_.empty();
}

std::unique_ptr<pc::WaitableLine> with_caller_terminal(std::unique_ptr<pc::WaitableLine> line,
                                                       const LineSetting& setting,
                                                       const TelnetCodec* telnet) {
    TerminalSetting terminal = setting.terminal;
    if (terminal == TerminalSetting::standard)
        terminal = telnet != nullptr ? TerminalSetting::automatic : TerminalSetting::cp437;
    if (terminal == TerminalSetting::cp437) return line;
    return std::make_unique<CallerTerminal>(std::move(line), terminal, telnet, host_clock);
}

}  // namespace host
