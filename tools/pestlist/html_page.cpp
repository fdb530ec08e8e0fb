// The list as one self-contained web page: the door's ANSI bulletin, its colours on black, its box lines as characters.
#include "tools/pestlist/html_page.h"

#include <vector>

#include "host/cp437.h"

namespace pestlist {

namespace {

constexpr uint8_t escape = 0x1B;
constexpr int columns = 80;
constexpr int default_color = 7;  // light grey
constexpr int bright = 8;
constexpr int sgr_reset = 0;
constexpr int sgr_bold = 1;
constexpr int sgr_first_foreground = 30;
constexpr int sgr_last_foreground = 37;

// The PC's sixteen text colours.
constexpr const char* palette[16] = {
    "#000000",
    "#AA0000",
    "#00AA00",
    "#AA5500",
    "#0000AA",
    "#AA00AA",
    "#00AAAA",
    "#AAAAAA",
    "#555555",
    "#FF5555",
    "#55FF55",
    "#FFFF55",
    "#5555FF",
    "#FF55FF",
    "#55FFFF",
    "#FFFFFF",
};

struct Cell {
    uint8_t character = ' ';
    int color = default_color;
};

// What the bulletin draws, as a terminal of 80 columns keeps it: every line,
// however many.
class Screen {
  public:
    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            uint8_t byte = uint8_t(bytes[i]);
            if (byte == escape && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                i = control_sequence(bytes, i + 2);
            } else if (byte == '\r') {
                column_ = 0;
            } else if (byte == '\n') {
                ++row_;
            } else if (byte >= 0x20) {
                put(byte);
            }
        }
    }
    const std::vector<std::vector<Cell>>& lines() const { return lines_; }

  private:
    // The sequence's parameters and final byte from `at`; the index of the final byte.
    size_t control_sequence(const std::string& bytes, size_t at) {
        std::vector<int> parameters{0};
        for (; at < bytes.size(); ++at) {
            char c = bytes[at];
            if (c >= '0' && c <= '9') {
                parameters.back() = parameters.back() * 10 + (c - '0');
            } else if (c == ';') {
                parameters.push_back(0);
            } else {
                act(c, parameters);
                return at;
            }
        }
        return at;
    }
    void act(char final_byte, const std::vector<int>& parameters) {
        switch (final_byte) {
        case 'm':  // SGR
            for (int p : parameters) select(p);
            break;
        case 'C':  // CUF
            column_ += parameters[0] == 0 ? 1 : parameters[0];
            break;
        case 'J':  // ED: the bulletin clears the screen before it draws
            lines_.clear();
            row_ = column_ = 0;
            break;
        default: break;
        }
    }
    void select(int p) {
        if (p == sgr_reset) {
            bold_ = false;
            foreground_ = default_color;
        } else if (p == sgr_bold) {
            bold_ = true;
        } else if (p >= sgr_first_foreground && p <= sgr_last_foreground) {
            foreground_ = p - sgr_first_foreground;
        }
    }
    void put(uint8_t byte) {
        if (column_ >= columns) {
            column_ = 0;
            ++row_;
        }
        if (lines_.size() <= size_t(row_)) lines_.resize(size_t(row_) + 1);
        std::vector<Cell>& line = lines_[size_t(row_)];
        if (line.size() <= size_t(column_)) line.resize(size_t(column_) + 1);
        line[size_t(column_)] = {byte, foreground_ + (bold_ ? bright : 0)};
        ++column_;
    }

    std::vector<std::vector<Cell>> lines_;
    int row_ = 0, column_ = 0;
    int foreground_ = default_color;
    bool bold_ = false;
};

void append_escaped(uint8_t byte, std::string& out) {
    switch (byte) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: host::append_utf8(host::cp437_to_unicode(byte), out);
    }
}

// Cells [from, to) as runs of one colour; blanks take the colour around them.
std::string coloured(const std::vector<Cell>& line, size_t from, size_t to) {
    std::string out;
    int open = -1;
    for (size_t i = from; i < to; ++i) {
        const Cell& cell = line[i];
        if (cell.character != ' ' && cell.color != open) {
            if (open >= 0) out += "</span>";
            out += "<span class=\"c" + std::to_string(cell.color) + "\">";
            open = cell.color;
        }
        append_escaped(cell.character, out);
    }
    if (open >= 0) out += "</span>";
    return out;
}

bool blank(const std::vector<Cell>& line, size_t i) {
    return i < line.size() && line[i].character == ' ';
}

// A line as its pieces of text (a column's value, a header word, a word of
// the title), each kept whole, and the runs of two or more blanks between
// them, where a narrow screen may break the line.
std::string line_html(const std::vector<Cell>& line) {
    size_t end = line.size();
    while (end > 0 && blank(line, end - 1)) --end;
    std::string out;
    size_t i = 0;
    while (i < end) {
        size_t gap = i;
        while (gap < end && blank(line, gap)) ++gap;
        out.append(gap - i, ' ');
        size_t piece_end = gap;
        while (piece_end < end && !(blank(line, piece_end) && blank(line, piece_end + 1)))
            ++piece_end;
        out += "<span class=\"w\">" + coloured(line, gap, piece_end) + "</span>";
        i = piece_end;
    }
    return out;
}

constexpr const char* page_head =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>The Pest List Door</title>\n"
    "<style>\n"
    "html, body { background: #000000; color: #AAAAAA; margin: 0; }\n"
    "pre { font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", Consolas, monospace;\n"
    "      font-size: 16px; line-height: 1.25; margin: 16px;\n"
    "      white-space: pre-wrap; overflow-wrap: anywhere; }\n"
    ".w { white-space: pre; }\n"
    "@media (max-width: 700px) { pre { font-size: 14px; margin: 8px; } }\n";

constexpr const char* page_body = "</style>\n</head>\n<body>\n<pre>";
constexpr const char* page_tail = "</pre>\n</body>\n</html>\n";

}  // namespace

std::string html_page(const std::string& ansi_bulletin) {
    Screen screen;
    screen.feed(ansi_bulletin);
    std::string out = page_head;
    for (int color = 0; color < 16; ++color)
        out += ".c" + std::to_string(color) + " { color: " + palette[color] + "; }\n";
    out += page_body;
    for (const std::vector<Cell>& line : screen.lines()) out += line_html(line) + "\n";
    out += page_tail;
    return out;
}

}  // namespace pestlist
