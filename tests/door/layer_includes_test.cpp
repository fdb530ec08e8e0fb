// The layers as the includes show them: door/ bottom up (root, serial,
// console, lifecycle, sysop) with app/ on top; an include that goes up is
// marked "// hook:"; the serial drivers' headers stay in door/serial/; door
// and application code reach the machine through pc/dos.h and pc/regs.h
// alone; pc/ includes nothing above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder's layer; -1 for a folder outside the door and the application.
int layer_of(const std::string& path) {
    // The first prefix that fits wins, so the folders under door/ stand before door/ itself. With
    // door/ first, door/serial/serial.h would come out as layer 0 instead of 1.
    const struct {
        const char* folder;
        int layer;
    } layers[] = {
        {"door/serial/", 1},
        {"door/console/", 2},
        {"door/lifecycle/", 3},
        {"door/sysop/", 4},
        {"door/", 0},
        {"app/", 5},
    };
    for (const auto& l : layers)
        if (path.rfind(l.folder, 0) == 0) return l.layer;
    return -1;
}

// Only these headers are closed to the other folders; door/serial/serial.h is not among them and
// is open to the higher layers. The entries are compared as whole paths, so a renamed header must
// be renamed here too or it loses the rule.
const char* const driver_headers[] = {
    "door/serial/uart_driver.h",
    "door/serial/fossil_interface.h",
    "door/serial/transmit_drain.h",
    "door/serial/hang_up.h",
    "door/serial/serial_backend.h",
};

bool is_driver_header(const std::string& header) {
    for (const char* h : driver_headers)
        if (header == h) return true;
    return false;
}

// The breach an include line of `file` (a path from the tree's root) makes, or "".
std::string breach(const std::string& file, const std::string& line) {
    // Only a quoted include that begins in the first column is judged. Angle-bracket includes,
    // indented directives and ordinary code all return the empty string here.
    const std::string directive = "#include \"";
    if (line.rfind(directive, 0) != 0) return "";
    const size_t end = line.find('"', directive.size());
    if (end == std::string::npos) return "";
    const std::string header = line.substr(directive.size(), end - directive.size());
    // The search starts at the closing quote, so the mark counts only after the header's path. The
    // text must match exactly: a comment such as "// the hooks" does not excuse the include.
    const bool hook = line.find("// hook:", end) != std::string::npos;

    // pc/ is settled here in full because layer_of has no number for it; left to the code below,
    // its files would return early as outside the layers. A hook mark has no effect on this rule.
    if (file.rfind("pc/", 0) == 0) {
        if (header.rfind("pc/", 0) != 0) return "pc/ includes " + header + ", above it";
        return "";
    }
    const int from = layer_of(file);
    if (from < 0) return "";
    // Headers of pc/ must be handled before their layer is looked up, since layer_of gives -1 for
    // them and they would be reported as outside the door. The two allowed ones need no mark at
    // any layer.
    if (header.rfind("pc/", 0) == 0) {
        if (header == "pc/dos.h" || header == "pc/regs.h") return "";
        return "reaches the machine through " + header + ", not pc/dos.h or pc/regs.h";
    }
    // A header in neither tree, such as host/settings.h, gets -1. Without the test that follows,
    // -1 would compare as lower than any layer and pass as a downward include.
    const int to = layer_of(header);
    if (to < 0) return "includes " + header + ", outside the door and the application";
    // app/ (5) including door/serial/uart_driver.h (1) goes down and would pass the comparison
    // below, so the driver headers need a rule of their own, ahead of it. A hook mark does not
    // lift it.
    if (is_driver_header(header) && file.rfind("door/serial/", 0) != 0)
        return "includes the driver header " + header + " outside door/serial/";
    // Equal layers pass, so a folder may include its own headers. door/console/ (2) including
    // door/sysop/ (4) is a breach unless the line carries the mark.
    if (to > from && !hook) return "includes " + header + ", a layer above it, unmarked";
    return "";
}

struct TreeIncludes {
    int files = 0;
    std::vector<std::string> breaches;  // "file:line: what"
};

TreeIncludes read_tree() {
    TreeIncludes tree;
    const fs::path root = PEST_SOURCE_DIR;
    for (const char* top : {"door", "app", "pc"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++tree.files;
            // breach compares against prefixes written with forward slashes and taken from the
            // root, so the path is made relative and generic whatever separator the platform uses.
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string what = breach(file, line);
                if (!what.empty())
                    tree.breaches.push_back(file + ":" + std::to_string(number) + ": " + what);
            }
        }
    }
    return tree;
}

TEST(LayerIncludes, TheTreeKeepsTheLayers) {
    const TreeIncludes tree = read_tree();
    // A walk that read few or no files would find no breaches and seem to pass; the count of files
    // guards against that.
    EXPECT_GT(tree.files, 100) << "the tree was not found at " << PEST_SOURCE_DIR;
    std::ostringstream text;
    for (const std::string& b : tree.breaches) text << b << "\n";
    EXPECT_TRUE(tree.breaches.empty()) << text.str();
}

struct IncludeCase {
    const char* name;
    const char* file;
    const char* line;
    bool breaks;
};

class LayerRule : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayerRule, TellsABreachFromAnAllowedInclude) {
    const IncludeCase& c = GetParam();
    EXPECT_EQ(!breach(c.file, c.line).empty(), c.breaks) << c.file << ": " << c.line;
}

// Each case's name becomes part of its test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Includes, LayerRule,
    ::testing::Values(
        IncludeCase{.name = "down_a_layer",
                    .file = "door/console/door_output.cpp",
                    .line = "#include \"door/serial/serial.h\"",
                    .breaks = false},
        IncludeCase{.name = "its_own_folder",
                    .file = "door/sysop/chat.cpp",
                    .line = "#include \"door/sysop/chat.h\"",
                    .breaks = false},
        IncludeCase{.name = "up_unmarked",
                    .file = "door/console/door_input.cpp",
                    .line = "#include \"door/sysop/sysop_keys.h\"",
                    .breaks = true},
        IncludeCase{.name = "up_marked_as_a_hook",
                    .file = "door/console/door_input.cpp",
                    .line = "#include \"door/sysop/sysop_keys.h\"  // hook: the sysop key",
                    .breaks = false},
        IncludeCase{.name = "up_with_another_comment",
                    .file = "door/serial/serial.cpp",
                    .line = "#include \"door/console/screen_window.h\"  // the hooks",
                    .breaks = true},
        IncludeCase{.name = "door_into_the_application",
                    .file = "door/sysop/chat.cpp",
                    .line = "#include \"app/app_state.h\"",
                    .breaks = true},
        IncludeCase{.name = "application_onto_the_door",
                    .file = "app/main_menu.cpp",
                    .line = "#include \"door/sysop/status_line.h\"",
                    .breaks = false},
        IncludeCase{.name = "driver_header_in_serial",
                    .file = "door/serial/hang_up.cpp",
                    .line = "#include \"door/serial/uart_driver.h\"",
                    .breaks = false},
        IncludeCase{.name = "driver_header_in_lifecycle",
                    .file = "door/lifecycle/door_init.cpp",
                    .line = "#include \"door/serial/fossil_interface.h\"",
                    .breaks = true},
        IncludeCase{.name = "driver_header_in_the_application",
                    .file = "app/record_views.cpp",
                    .line = "#include \"door/serial/uart_driver.h\"",
                    .breaks = true},
        IncludeCase{.name = "pc_dos_h",
                    .file = "app/record_file.cpp",
                    .line = "#include \"pc/dos.h\"",
                    .breaks = false},
        IncludeCase{.name = "pc_regs_h",
                    .file = "door/console/door_input.h",
                    .line = "#include \"pc/regs.h\"",
                    .breaks = false},
        IncludeCase{.name = "pc_insides_in_the_door",
                    .file = "door/serial/uart_driver.cpp",
                    .line = "#include \"pc/uart.h\"",
                    .breaks = true},
        IncludeCase{.name = "pc_insides_in_the_application",
                    .file = "app/pest_main.cpp",
                    .line = "#include \"pc/machine.h\"",
                    .breaks = true},
        IncludeCase{.name = "host_in_the_door",
                    .file = "door/lifecycle/door_init.cpp",
                    .line = "#include \"host/settings.h\"",
                    .breaks = true},
        IncludeCase{.name = "pc_within_itself",
                    .file = "pc/uart.cpp",
                    .line = "#include \"pc/pic.h\"",
                    .breaks = false},
        IncludeCase{.name = "pc_onto_the_door",
                    .file = "pc/fossil.cpp",
                    .line = "#include \"door/serial/fossil_interface.h\"",
                    .breaks = true},
        IncludeCase{.name = "system_header",
                    .file = "door/serial/serial.h",
                    .line = "#include <cstdint>",
                    .breaks = false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
