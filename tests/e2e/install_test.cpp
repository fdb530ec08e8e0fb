// The door as a package installs it: cmake --install into a DESTDIR puts
// exactly the programs, their manual pages and the sysop's guide in place,
// the manifest lists them and the uninstall script takes them away; the
// manual pages render without a warning and name every field and setting.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/door_config.h"
#include "door_process.h"
#include "tests/e2e/tmux_pane.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using host_test::run_command;
using host_test::shell_quoted;

std::string source_file(const std::string& name) {
    return std::string(PEST_SOURCE_DIR) + "/" + name;
}

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The regular files under `root`, as paths relative to it.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// A scratch folder, and the build folder's install manifest kept as it was:
// a test's install must not change what `make uninstall` would take away.
struct InstallScratch {
    fs::path root;
    fs::path manifest = fs::path(binary("install_manifest.txt"));
    bool had_manifest = fs::exists(manifest);
    std::string kept = had_manifest ? bytes_of(manifest.string()) : "";
    InstallScratch() {
        std::string pattern = (fs::temp_directory_path() / "pest-install-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    ~InstallScratch() {
        fs::remove_all(root);
        if (had_manifest) {
            std::ofstream(manifest, std::ios::binary) << kept;
        } else {
            fs::remove(manifest);
        }
    }
};

TEST(Install, DestdirGetsExactlyTheListedFilesAndUninstallTakesThemAway) {
    InstallScratch scratch;
    const std::string destdir = (scratch.root / "stage").string();
    std::string log = run_command("DESTDIR=" + shell_quoted(destdir) + " cmake --install " +
                                  shell_quoted(binary("")) + " --prefix /usr 2>&1; echo EXIT=$?");
    ASSERT_NE(log.find("EXIT=0"), std::string::npos) << log;

    const std::set<std::string> expected = {
        "usr/bin/pestcfg",
        "usr/bin/pestdoor",
        "usr/share/doc/pest-list-door/README.md",
        "usr/share/man/man1/pestcfg.1",
        "usr/share/man/man1/pestdoor.1",
    };
    EXPECT_EQ(files_under(destdir), expected);

    // Each file as built or written, the programs runnable by everyone.
    struct Installed {
        const char* path;
        std::string from;
    };
    for (const Installed& file :
         {Installed{"usr/bin/pestdoor", binary("pestdoor")},
          Installed{"usr/bin/pestcfg", binary("pestcfg")},
          Installed{"usr/share/man/man1/pestdoor.1", source_file("docs/pestdoor.1")},
          Installed{"usr/share/man/man1/pestcfg.1", source_file("docs/pestcfg.1")},
          Installed{"usr/share/doc/pest-list-door/README.md", source_file("README.md")}}) {
        std::string installed = destdir + "/" + file.path;
        EXPECT_TRUE(bytes_of(installed) == bytes_of(file.from)) << file.path;
        struct stat status = {};
        ASSERT_EQ(::stat(installed.c_str(), &status), 0) << file.path;
        bool program = std::string(file.path).find("/bin/") != std::string::npos;
        EXPECT_EQ(status.st_mode & 0777, program ? 0755u : 0644u) << file.path;
    }
    std::string pestcfg = run_command(destdir + "/usr/bin/pestcfg 2>&1");
    EXPECT_NE(pestcfg.find("usage: pestcfg FILE create"), std::string::npos) << pestcfg;

    // The manifest names the same files where the package puts them.
    std::set<std::string> listed;
    std::istringstream manifest(bytes_of(scratch.manifest.string()));
    for (std::string line; std::getline(manifest, line);) listed.insert(line);
    std::set<std::string> in_place;
    for (const std::string& file : expected) in_place.insert("/" + file);
    EXPECT_EQ(listed, in_place);

    log = run_command("DESTDIR=" + shell_quoted(destdir) +
                      " cmake -DMANIFEST=" + shell_quoted(scratch.manifest.string()) + " -P " +
                      shell_quoted(source_file("cmake/uninstall.cmake")) + " 2>&1; echo EXIT=$?");
    ASSERT_NE(log.find("EXIT=0"), std::string::npos) << log;
    EXPECT_EQ(files_under(destdir), std::set<std::string>{});
    EXPECT_FALSE(fs::exists(destdir + "/usr/share/doc/pest-list-door"));
}

// The page as a reader sees it: rendered, without the bold and underline
// overstrikes.
std::string rendered(const std::string& page) {
    return run_command("groff -man -Tutf8 -P-cbou " + shell_quoted(page) + " 2>/dev/null");
}

TEST(ManualPages, RenderWithoutWarningsAndCoverTheirSections) {
    if (!tool_present("groff")) GTEST_SKIP() << "groff is not installed";
    struct Page {
        const char* file;
        std::vector<const char*> sections;
    };
    for (const Page& page : {Page{"docs/pestdoor.1",
                                  {"NAME",
                                   "SYNOPSIS",
                                   "DESCRIPTION",
                                   "ENVIRONMENT",
                                   "FILES",
                                   "EXIT STATUS",
                                   "EXAMPLES",
                                   "SEE ALSO"}},
                             Page{"docs/pestcfg.1",
                                  {"NAME",
                                   "SYNOPSIS",
                                   "DESCRIPTION",
                                   "FIELDS",
                                   "EXIT STATUS",
                                   "EXAMPLES",
                                   "SEE ALSO"}}}) {
        std::string path = source_file(page.file);
        EXPECT_EQ(run_command("groff -man -Tutf8 -ww -z " + shell_quoted(path) + " 2>&1"), "")
            << page.file;
        std::string text = rendered(path);
        for (const char* section : page.sections) {
            EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos)
                << page.file << " has no section " << section;
        }
    }
}

// The README's rows of a table that begin with `start`: each row's first cell.
std::vector<std::string> readme_rows(const std::string& start) {
    std::vector<std::string> cells;
    std::istringstream readme(bytes_of(source_file("README.md")));
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind(start, 0) == 0) cells.push_back(line.substr(2, line.find(" |", 2) - 2));
    }
    return cells;
}

TEST(ManualPages, NameEveryConfigurationFieldSettingAndExitCode) {
    if (!tool_present("groff")) GTEST_SKIP() << "groff is not installed";
    std::string pestcfg = rendered(source_file("docs/pestcfg.1"));
    for (const DoorConfigField& field : door_config_fields) {
        EXPECT_NE(pestcfg.find(field.name), std::string::npos) << "pestcfg(1) lacks " << field.name;
    }
    // The settings and the exit codes are those of the README's tables.
    std::string pestdoor = rendered(source_file("docs/pestdoor.1"));
    std::regex setting("`(PEST_[A-Z0-9_]+)`");
    int settings = 0;
    for (const std::string& cell : readme_rows("| `PEST_")) {
        for (std::sregex_iterator it(cell.begin(), cell.end(), setting), end; it != end; ++it) {
            ++settings;
            EXPECT_NE(pestdoor.find((*it)[1].str()), std::string::npos)
                << "pestdoor(1) lacks " << (*it)[1].str();
        }
    }
    EXPECT_GE(settings, 5);
    size_t from = pestdoor.find("\nEXIT STATUS\n");
    ASSERT_NE(from, std::string::npos);
    std::string exit_status = pestdoor.substr(from, pestdoor.find("\nEXAMPLES\n") - from);
    std::set<std::string> codes;
    for (const std::string& cell : readme_rows("| ")) {
        if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos)
            codes.insert(cell);
    }
    EXPECT_GE(codes.size(), 2u);
    for (const std::string& code : codes) {
        EXPECT_TRUE(std::regex_search(exit_status, std::regex("\n +" + code + " ")))
            << "pestdoor(1) has no exit status " << code << ":\n"
            << exit_status;
    }
}

}  // namespace
}  // namespace e2e
