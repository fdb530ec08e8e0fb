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
#include "app/pest_record.h"
#include "app/visit_log.h"
#include "door/lifecycle/door_init.h"
#include "door_process.h"
#include "tests/e2e/tmux_pane.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using host_test::run_command;
using host_test::shell_quoted;

// Names are relative to PEST_SOURCE_DIR, so the tests find the pages and the README whatever
// folder they run from.
std::string source_file(const std::string& name) {
    return std::string(PEST_SOURCE_DIR) + "/" + name;
}

// Binary mode keeps every byte for the comparisons below. A file that can't be opened reads as "",
// the same as an empty one.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The regular files under `root`, as paths relative to it.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Only directories are left out, so a folder that stays behind empty doesn't show in the
        // result.
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// A scratch folder, and the build folder's install manifest kept as it was:
// a test's install must not change what `make uninstall` would take away.
struct InstallScratch {
    fs::path root;
    // The members are initialised in this order and each uses the one before it: the path, whether
    // the file exists, then its bytes. All of it happens before the constructor's body, and so
    // before a test installs anything.
    fs::path manifest = fs::path(binary("install_manifest.txt"));
    bool had_manifest = fs::exists(manifest);
    std::string kept = had_manifest ? bytes_of(manifest.string()) : "";
    InstallScratch() {
        // mkdtemp writes the folder's final name over the XXXXXX, so it needs a string it can
        // change.
        std::string pattern = (fs::temp_directory_path() / "pest-install-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
    }
    // Runs on an early return from a failed ASSERT as well. A manifest that wasn't there before is
    // removed, so the build folder doesn't appear to have been installed from.
    ~InstallScratch() {
        fs::remove_all(root);
        if (had_manifest) {
            std::ofstream(manifest, std::ios::binary) << kept;
        } else {
            fs::remove(manifest);
        }
    }
};

// Whether the program carries debugging data (DWARF sections) or a symbol table.
bool has_debugging_data(const std::string& program) {
    std::string sections = run_command("readelf -S -W " + shell_quoted(program) + " 2>&1");
    // The ".debug_" prefix covers the whole family of DWARF sections. ".symtab" doesn't match
    // ".dynsym", which a stripped program keeps for dynamic linking.
    return sections.find(".debug_") != std::string::npos ||
           sections.find(".symtab") != std::string::npos;
}

// As make install does it: the programs stripped.
TEST(Install, DestdirGetsExactlyTheListedFilesAndUninstallTakesThemAway) {
    // Must come before the install, which overwrites the build folder's manifest.
    InstallScratch scratch;
    const std::string destdir = (scratch.root / "stage").string();
    // DESTDIR goes in front of the prefix, so /usr/bin lands in stage/usr/bin. The exit code is
    // echoed into the output because run_command hands back only text.
    std::string log =
        run_command("DESTDIR=" + shell_quoted(destdir) + " cmake --install " +
                    shell_quoted(binary("")) + " --prefix /usr --strip 2>&1; echo EXIT=$?");
    ASSERT_NE(log.find("EXIT=0"), std::string::npos) << log;

    const std::set<std::string> expected = {
        "usr/bin/pestcfg",
        "usr/bin/pestdoor",
        "usr/bin/pestlist",
        "usr/share/doc/pest-list-door/README.md",
        "usr/share/man/man1/pestcfg.1",
        "usr/share/man/man1/pestdoor.1",
        "usr/share/man/man1/pestlist.1",
    };
    // Comparing whole sets fails on an extra file as well as on a missing one.
    EXPECT_EQ(files_under(destdir), expected);

    // Each file as written, the programs as built but without their
    // debugging data, runnable by everyone.
    struct Installed {
        const char* path;
        std::string from;
    };
    for (const Installed& file :
         {Installed{"usr/bin/pestdoor", binary("pestdoor")},
          Installed{"usr/bin/pestcfg", binary("pestcfg")},
          Installed{"usr/bin/pestlist", binary("pestlist")},
          Installed{"usr/share/man/man1/pestdoor.1", source_file("docs/pestdoor.1")},
          Installed{"usr/share/man/man1/pestcfg.1", source_file("docs/pestcfg.1")},
          Installed{"usr/share/man/man1/pestlist.1", source_file("docs/pestlist.1")},
          Installed{"usr/share/doc/pest-list-door/README.md", source_file("README.md")}}) {
        std::string installed = destdir + "/" + file.path;
        struct stat status = {};
        ASSERT_EQ(::stat(installed.c_str(), &status), 0) << file.path;
        bool program = std::string(file.path).find("/bin/") != std::string::npos;
        // The mask drops the file type bits, leaving the permissions: 0755 for a program, 0644 for
        // a page or the guide.
        EXPECT_EQ(status.st_mode & 0777, program ? 0755u : 0644u) << file.path;
        if (!program) {
            // EXPECT_TRUE on the comparison, not EXPECT_EQ, so a mismatch names the file without
            // printing both contents.
            EXPECT_TRUE(bytes_of(installed) == bytes_of(file.from)) << file.path;
            continue;
        }
        EXPECT_FALSE(has_debugging_data(installed)) << file.path;
        // Equal sizes pass too, since a program built without debugging data may have little to
        // lose.
        EXPECT_LE(fs::file_size(installed), fs::file_size(file.from)) << file.path;
        std::string name = fs::path(file.path).filename().string();
        EXPECT_EQ(run_command(installed + " --version"), name + " (The Pest List Door) 1.4\n")
            << file.path;
    }
    std::string pestcfg = run_command(destdir + "/usr/bin/pestcfg 2>&1");
    EXPECT_NE(pestcfg.find("usage: pestcfg FILE create"), std::string::npos) << pestcfg;

    // The manifest names the same files where the package puts them.
    std::set<std::string> listed;
    // This is the manifest the install above has just written in the build folder, not the copy
    // kept by `scratch`.
    std::istringstream manifest(bytes_of(scratch.manifest.string()));
    for (std::string line; std::getline(manifest, line);) listed.insert(line);
    std::set<std::string> in_place;
    // Manifest lines carry the prefix but not DESTDIR: "usr/bin/pestcfg" in the staging folder is
    // listed as "/usr/bin/pestcfg".
    for (const std::string& file : expected) in_place.insert("/" + file);
    EXPECT_EQ(listed, in_place);

    // DESTDIR is given again because the manifest's paths lack it. cmake takes -D settings for a
    // script only when they stand before -P.
    log = run_command("DESTDIR=" + shell_quoted(destdir) +
                      " cmake -DMANIFEST=" + shell_quoted(scratch.manifest.string()) + " -P " +
                      shell_quoted(source_file("cmake/uninstall.cmake")) + " 2>&1; echo EXIT=$?");
    ASSERT_NE(log.find("EXIT=0"), std::string::npos) << log;
    // files_under throws when its root is missing, so this line also needs the staging folder
    // itself to outlast the uninstall.
    EXPECT_EQ(files_under(destdir), std::set<std::string>{});
    // The guide's folder is checked by itself because files_under wouldn't report it if it were
    // left empty.
    EXPECT_FALSE(fs::exists(destdir + "/usr/share/doc/pest-list-door"));
}

// The page as a reader sees it: rendered, without the bold and underline
// overstrikes.
std::string rendered(const std::string& page) {
    // Plain text without escape sequences lets the tests search for words and line starts.
    // Warnings are dropped here because they would mix with nothing useful; the -ww run in the
    // next test is what checks them.
    return run_command("groff -man -Tutf8 -P-cbou " + shell_quoted(page) + " 2>/dev/null");
}

TEST(ManualPages, RenderWithoutWarningsAndCoverTheirSections) {
    if (!tool_present("groff")) GTEST_SKIP() << "groff is not installed";
    struct Page {
        const char* file;
        std::vector<const char*> sections;
    };
    for (const Page& page :
         {Page{"docs/pestdoor.1",
               {"NAME",
                "SYNOPSIS",
                "DESCRIPTION",
                "ENVIRONMENT",
                "FILES",
                "EXIT STATUS",
                "EXAMPLES",
                "SEE ALSO"}},
          Page{
              "docs/pestcfg.1",
              {"NAME", "SYNOPSIS", "DESCRIPTION", "FIELDS", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}},
          Page{"docs/pestlist.1",
               {"NAME",
                "SYNOPSIS",
                "DESCRIPTION",
                "FIELDS",
                "FILES",
                "EXIT STATUS",
                "EXAMPLES",
                "SEE ALSO"}}}) {
        std::string path = source_file(page.file);
        // -z suppresses the page and -ww turns on every warning, so whatever text comes back is a
        // complaint.
        EXPECT_EQ(run_command("groff -man -Tutf8 -ww -z " + shell_quoted(path) + " 2>&1"), "")
            << page.file;
        std::string text = rendered(path);
        for (const char* section : page.sections) {
            // The newlines on both sides demand a heading alone at the left margin; the same word
            // in indented text doesn't count.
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
        // `start` must begin with "| ", as the cell is taken from offset 2. For "| 1 | text" the
        // next " |" is at 3, so one character is kept: "1".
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
        // One cell may name several settings, so each match in it is checked, by its name without
        // the backquotes.
        for (std::sregex_iterator it(cell.begin(), cell.end(), setting), end; it != end; ++it) {
            ++settings;
            EXPECT_NE(pestdoor.find((*it)[1].str()), std::string::npos)
                << "pestdoor(1) lacks " << (*it)[1].str();
        }
    }
    // Keeps the loop from passing without checking anything, should the README's table change its
    // form.
    EXPECT_GE(settings, 5);
    size_t from = pestdoor.find("\nEXIT STATUS\n");
    ASSERT_NE(from, std::string::npos);
    // Only this section is searched, so a number elsewhere on the page can't stand in for an exit
    // code. It relies on EXAMPLES coming after EXIT STATUS.
    std::string exit_status = pestdoor.substr(from, pestdoor.find("\nEXAMPLES\n") - from);
    std::set<std::string> codes;
    for (const std::string& cell : readme_rows("| ")) {
        // Rows of every README table come through here; headings and rules fall out because they
        // aren't all digits. A new table whose first column holds numbers would be taken for exit
        // codes too.
        if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos)
            codes.insert(cell);
    }
    EXPECT_GE(codes.size(), 2u);
    for (const std::string& code : codes) {
        // The code must open an indented line and be followed by a blank, so 1 is not found in
        // "12" or in the middle of a sentence.
        EXPECT_TRUE(std::regex_search(exit_status, std::regex("\n +" + code + " ")))
            << "pestdoor(1) has no exit status " << code << ":\n"
            << exit_status;
    }
}

// The words of a manual page's text, hyphenation undone.
std::string joined(const std::string& text) {
    // Only a hyphen at a line's end is touched: the break and the next line's indent go, the
    // hyphen stays. "drop-" and "file" on two lines become "drop-file", so a hyphenated name is
    // found wherever it was broken.
    return std::regex_replace(text, std::regex("\u2010\n *|-\n *"), "-");
}

TEST(ManualPages, NameEveryDropFileKindAndEveryEndOfAVisit) {
    if (!tool_present("groff")) GTEST_SKIP() << "groff is not installed";
    std::string pestcfg = joined(rendered(source_file("docs/pestcfg.1")));
    std::string pestdoor = joined(rendered(source_file("docs/pestdoor.1")));
    for (const DropFileKindName& kind : drop_file_kind_names) {
        EXPECT_NE(pestcfg.find(kind.text), std::string::npos) << "pestcfg(1) lacks " << kind.text;
        EXPECT_NE(pestdoor.find(kind.text), std::string::npos) << "pestdoor(1) lacks " << kind.text;
    }
    // The names come from the program's own tables, so an end added to either one must also be
    // described under PEST_LOG.
    std::vector<std::string> ends = {visit_end_quit};
    for (const VisitEnd& end : visit_ends) ends.push_back(end.name);
    for (const SignalEnd& end : signal_ends) ends.push_back(end.name);
    size_t from = pestdoor.find("PEST_LOG\n");
    ASSERT_NE(from, std::string::npos);
    // The entry runs up to the COMSPEC entry, which has to follow it. Moving either on the page
    // changes what is searched.
    std::string log_setting = pestdoor.substr(from, pestdoor.find("\n       COMSPEC", from) - from);
    for (const std::string& end : ends) {
        EXPECT_NE(log_setting.find(end), std::string::npos)
            << "pestdoor(1) lacks the end " << end << ":\n"
            << log_setting;
    }
}

TEST(ManualPages, PestlistNamesEveryCommandAndEveryField) {
    if (!tool_present("groff")) GTEST_SKIP() << "groff is not installed";
    std::string page = joined(rendered(source_file("docs/pestlist.1")));
    for (const PestRecordField& field : pest_record_fields) {
        std::string name = field.name;
        // The page gives the comment fields as one range, so each of them is looked up by that
        // text.
        if (name.rfind("comment_", 0) == 0) name = "comment_1 .. comment_4";
        EXPECT_NE(page.find(name), std::string::npos) << "pestlist(1) lacks " << name;
    }
    // The commands as the program lists them in its help.
    std::string help = run_command(binary("pestlist") + " --help");
    size_t from = help.find("Subcommands:\n");
    ASSERT_NE(from, std::string::npos) << help;
    // 13 is the length of "Subcommands:\n", so reading starts at the first command.
    std::istringstream commands(help.substr(from + 13));
    int named = 0;
    // The list ends at the first line not indented by two blanks, such as an empty one.
    for (std::string line; std::getline(commands, line) && line.rfind("  ", 0) == 0;) {
        // The name runs from offset 2 to the next blank: in "  add  text" that is at 5, giving
        // three characters, "add".
        std::string command = line.substr(2, line.find(' ', 2) - 2);
        ++named;
        // An entry starts a line at the page's seven-blank indent. The blank or newline after it
        // keeps a command from matching a longer word that begins the same way.
        EXPECT_TRUE(std::regex_search(page, std::regex("\n       " + command + "( |\n)")))
            << "pestlist(1) has no entry for " << command;
    }
    // An exact count, so a command added or removed must be changed here too, and a help text read
    // only in part fails.
    EXPECT_EQ(named, 8);
}

}  // namespace
}  // namespace e2e
