// pestlist html in a real browser: headless chromium's screenshot of the page against the door's ANSI bulletin drawn by libvterm.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/bulletins.h"
#include "app/record_file.h"
#include "door_process.h"
#include "pc/machine.h"
#include "tests/e2e/pestlist_run.h"
#include "tests/e2e/tmux_pane.h"
#include "tests/support/caller_terminal.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using host_test::run_command;
using host_test::shell_quoted;

constexpr int scale = 2;  // device pixels per CSS pixel: strokes wide enough to show their colour
constexpr int ink_level = 48;  // a channel above this is text, not the black page
constexpr int bright_level = 200;
constexpr int bright = 8;

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Pixel {
    uint8_t r = 0, g = 0, b = 0;
    int level() const { return std::max({r, g, b}); }
};

// A screenshot, read through ImageMagick as a binary PPM.
struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    const Pixel& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool ink(int x, int y) const { return at(x, y).level() > ink_level; }
};

bool read_picture(const std::string& png, Picture& picture) {
    std::string ppm = run_command("convert " + shell_quoted(png) + " -depth 8 ppm:-");
    int maximum = 0, used = 0;
    if (std::sscanf(
            ppm.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maximum, &used) != 3)
        return false;
    const size_t start = size_t(used) + 1;
    const size_t count = size_t(picture.width) * size_t(picture.height);
    if (maximum != 255 || ppm.size() < start + 3 * count) return false;
    picture.pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
        picture.pixels[i] = {uint8_t(ppm[start + 3 * i]),
                             uint8_t(ppm[start + 3 * i + 1]),
                             uint8_t(ppm[start + 3 * i + 2])};
    return true;
}

// The page's lines of text: runs of pixel rows with ink, top to bottom.
struct Band {
    int top, bottom;  // bottom excluded
};

std::vector<Band> text_bands(const Picture& picture) {
    std::vector<Band> bands;
    int top = -1;
    for (int y = 0; y <= picture.height; ++y) {
        bool inked = false;
        for (int x = 0; y < picture.height && x < picture.width && !inked; ++x)
            inked = picture.ink(x, y);
        if (inked && top < 0) top = y;
        if (!inked && top >= 0) {
            bands.push_back({top, y});
            top = -1;
        }
    }
    return bands;
}

// The colour number (0-15) a text pixel shows: its hue tells which of the
// eight, the share of its weakest channel whether it is the bright one.
// Text drawn over black keeps its channels' proportions however faint its
// edge, so the brightest pixel of a character tells its colour.
int colour_number(const Pixel& p) {
    const int level = p.level();
    if (level <= ink_level) return 0;
    auto on = [&](uint8_t channel) { return channel * 5 > level * 2; };
    int number = (on(p.r) ? 1 : 0) | (on(p.g) ? 2 : 0) | (on(p.b) ? 4 : 0);
    const int weakest = std::min({p.r, p.g, p.b});
    if (number == 7) return level > bright_level ? 15 : 7;
    // A bright colour's other channels are a third of its full ones (55h of FFh).
    return weakest * 6 > level ? number + bright : number;
}

// The brightest pixel inside the cell at `column` of the band.
Pixel cell_pixel(const Picture& picture, const Band& band, double left, double cell_width,
                 int column) {
    Pixel best;
    const int from = int(left + column * cell_width) + scale;
    const int to = int(left + (column + 1) * cell_width) - scale;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = from; x < to && x < picture.width; ++x)
            if (picture.at(x, y).level() > best.level()) best = picture.at(x, y);
    return best;
}

// The first and last inked column of pixels in the band.
std::pair<int, int> ink_extent(const Picture& picture, const Band& band) {
    int first = picture.width, last = -1;
    for (int y = band.top; y < band.bottom; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.ink(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// A row of the bulletin as the caller's terminal shows it: the colour
// number of each character that is no blank, by column (from 0).
using ColouredRow = std::vector<std::pair<int, int>>;

std::vector<ColouredRow> bulletin_rows(const std::string& ansi) {
    pest_test::CallerTerminal terminal;
    terminal.feed(ansi);
    std::vector<ColouredRow> rows;
    for (int row = 1; row <= terminal.rows(); ++row) {
        ColouredRow cells;
        for (int column = 1; column <= pest_test::CallerTerminal::columns; ++column) {
            pest_test::CallerCell cell = terminal.cell(row, column);
            if (cell.character != ' ')
                cells.push_back({column - 1, cell.foreground + (cell.bold ? bright : 0)});
        }
        if (!cells.empty()) rows.push_back(cells);
    }
    return rows;
}

// The ANSI bulletin that the door writes for the list in `folder` when a
// caller quits (here without the sort by date, as pestlist html keeps the
// list's order).
std::string door_bulletin(const std::string& folder) {
    pc::Machine machine;
    machine.map_drive('C', folder);
    machine.set_current_drive('C');
    machine.run_program([] {
        load_records();
        copy_field(app_state.bulletin_path, bulletin_path_width, "PESTBLT");
        copy_field(app_state.graphic_bulletin_path, bulletin_path_width + 1, "PESTBLTg");
        write_bulletins();
        return 0;
    });
    return bytes_of(fs::path(folder) / "PESTBLTg");
}

bool screenshot(const std::string& page, int width, int height, const std::string& png,
                const std::string& profile) {
    run_command("chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                "--force-device-scale-factor=" +
                std::to_string(scale) + " --window-size=" + std::to_string(width) + "," +
                std::to_string(height) + " --user-data-dir=" + shell_quoted(profile) +
                " --screenshot=" + shell_quoted(png) + " " + shell_quoted("file://" + page) +
                " >/dev/null 2>&1");
    return fs::exists(png);
}

class PestlistPage : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!tool_present("chromium") || !tool_present("convert"))
            GTEST_SKIP() << "chromium or ImageMagick is not installed";
        std::string records;
        const char* bbs_ids[] = {"HIVE", "N/A", "ANTHILL", "N/A", "<b>&amp;"};
        for (int i = 0; i < 5; ++i)
            records += list_record("CALLER" + std::to_string(i),
                                   i == 4 ? "A&B<C>" : "PEST",
                                   "555-000" + std::to_string(i),
                                   bbs_ids[i]);
        folder.write("pest.dat", records);
        ListRun run = run_pestlist(folder.path(), "html -o page.html");
        ASSERT_EQ(run.code, 0) << run.err;
        page = folder.read("page.html");
    }
    std::string path(const std::string& name) const { return folder.path() + "/" + name; }

    DoorFolder folder{{"drop_file_path=DOOR.SYS"}};
    std::string page;
};

TEST_F(PestlistPage, IsOnePageWithNothingFromOutsideAndEveryTextEscaped) {
    for (const char* outside : {"<script", "src=", "href=", "url(", "@import", "<link", "<img"})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("A&amp;B&lt;C&gt;, CALLER4"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;&amp;amp;"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("\u2500\u2500\u2500"), std::string::npos);  // the box lines as characters
    EXPECT_NE(page.find("name=\"viewport\" content=\"width=device-width"), std::string::npos);
}

TEST_F(PestlistPage, ShowsTheBulletinsRowsInItsColoursOnBlack) {
    const std::vector<ColouredRow> rows = bulletin_rows(door_bulletin(folder.path()));
    ASSERT_EQ(rows.size(), 4u + 5u);  // title, its rule, header, rule, five records
    ASSERT_TRUE(screenshot(path("page.html"), 800, 400, path("wide.png"), path("profile")));
    Picture picture;
    ASSERT_TRUE(read_picture(path("wide.png"), picture));
    EXPECT_EQ(picture.at(2, 2).level(), 0) << "the page is not black";

    const std::vector<Band> bands = text_bands(picture);
    ASSERT_EQ(bands.size(), rows.size());
    // The rule under the header spans the columns from 0 to 78: the cells' width.
    const auto [first, last] = ink_extent(picture, bands[3]);
    const double cell_width = double(last + 1 - first) / (rows[3].back().first + 1);
    int compared = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string wrong;
        for (const auto& [column, colour] : rows[r]) {
            int shown = colour_number(cell_pixel(picture, bands[r], first, cell_width, column));
            ++compared;
            if (shown != colour)
                wrong += " column " + std::to_string(column) + ": " + std::to_string(shown) +
                         " for " + std::to_string(colour);
        }
        EXPECT_EQ(wrong, "") << "row " << r;
    }
    EXPECT_GT(compared, 300);
}

TEST_F(PestlistPage, OnAPhoneTheLinesWrapAndEveryRecordStaysOnScreen) {
    ASSERT_TRUE(screenshot(path("page.html"), 390, 800, path("phone.png"), path("profile")));
    Picture picture;
    ASSERT_TRUE(read_picture(path("phone.png"), picture));
    // Each record row wraps onto more lines, none cut at the screen's edge.
    const std::vector<Band> bands = text_bands(picture);
    EXPECT_GT(bands.size(), 4u + 5u);
    for (const Band& band : bands)
        EXPECT_LT(ink_extent(picture, band).second, picture.width - 4 * scale);
    // Each record's BBS ID (bright magenta, as its name) is on screen: more
    // lines with that colour than on the wide page.
    int magenta_lines = 0;
    for (const Band& band : bands) {
        bool magenta = false;
        for (int y = band.top; y < band.bottom && !magenta; ++y)
            for (int x = 0; x < picture.width && !magenta; ++x)
                magenta = picture.ink(x, y) && colour_number(picture.at(x, y)) == 13 &&
                          picture.at(x, y).level() > bright_level;
        magenta_lines += magenta ? 1 : 0;
    }
    EXPECT_GE(magenta_lines, 2 * 5);
}

}  // namespace
}  // namespace e2e
