// The built pestlist as a sysop runs it from a shell: its output, its messages, its exit code.
#include "tests/e2e/pestlist_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "door_process.h"
#include "tests/e2e/tmux_pane.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Input and both outputs go to a scratch folder, so the run adds no files of its own to `folder`.
// If that folder cannot be made, the result is a default ListRun with code -1.
ListRun run_pestlist(const std::string& folder, const std::string& arguments,
                     const std::string& input, const std::string& locale) {
    std::string pattern = (fs::temp_directory_path() / "pestlist-run-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    const fs::path scratch = pattern;
    std::ofstream(scratch / "in", std::ios::binary) << input;
    using host_test::shell_quoted;
    // The redirections use absolute paths because cd comes first. `arguments` stays unquoted for
    // the shell to split, and LC_ALL holds for pestlist alone.
    std::string command = "cd " + shell_quoted(folder) + " && LC_ALL=" + locale + " " +
                          shell_quoted(binary("pestlist")) + " " + arguments + " <" +
                          shell_quoted((scratch / "in").string()) + " >" +
                          shell_quoted((scratch / "out").string()) + " 2>" +
                          shell_quoted((scratch / "err").string());
    int status = std::system(command.c_str());
    ListRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = bytes_of(scratch / "out");
    run.err = bytes_of(scratch / "err");
    fs::remove_all(scratch);
    return run;
}

std::string list_record(const std::string& first, const std::string& last,
                        const std::string& data_phone, const std::string& bbs_id,
                        const std::string& comment) {
    std::string record = pest_record(first, last, data_phone, "SYSOP ", "03/05/92");
    // Clears the whole field, bytes 124 to 132, so that a short ID leaves nothing behind: HIVE
    // fills 124 to 127 and zeros follow. The comment starts right after, at 133.
    record.replace(124, 9, std::string(9, '\0'));
    record.replace(124, bbs_id.size(), bbs_id);
    record.replace(133, comment.size(), comment);
    return record;
}

}  // namespace e2e
