// pestlist: the sysop's tool for the list outside the door: look, find, export, import, delete, change, publish.
#include <CLI/CLI.hpp>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/title_screens.h"
#include "tools/pestlist/exchange.h"
#include "tools/pestlist/html_page.h"
#include "tools/pestlist/list_on_pc.h"
#include "tools/pestlist/record_text.h"
#include "tools/pestlist/terminal_table.h"

namespace {

namespace fs = std::filesystem;
using namespace pestlist;

// Usage means the command line did not parse. Trouble met after that, such as a bad record number
// given to delete or a failed save, leaves through fail with code 1.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// Kept in lower case because list_folder compares a lowered file name with it. It is also the
// default path.
constexpr const char* list_file_name = "pest.dat";
// These words must match the subcommands run registers. A verb left out here would be taken for
// the list's path when it comes first on the command line.
constexpr const char* verbs[] = {
    "list", "show", "find", "export", "import", "delete", "set", "html"};

// A problem: one line on standard error, and exit code 1.
struct Failure {
    // Without the "pestlist: " in front or the newline behind; main adds both.
    std::string message;
};

// The throw unwinds to main, so destructors run on the way, and callers need no return after the
// call.
[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// The folder of pest.dat from a path to the file or to its folder. The door
// reads its list by the name pest.dat alone, so that is the file's name.
ListFolder list_folder(const std::string& path) {
    // With an error code the tests below do not throw: a path that does not exist is just no
    // folder, and goes on to be judged as a file's path.
    std::error_code error;
    if (fs::is_directory(path, error)) return {path, (fs::path(path) / list_file_name).string()};
    fs::path file(path);
    std::string name = file.filename().string();
    // Letters in either case pass: PEST.DAT becomes pest.dat and is accepted. The cast keeps bytes
    // above 0x7F from reaching tolower as negative numbers, which it does not allow.
    std::string lower;
    for (char c : name) lower += char(std::tolower(static_cast<unsigned char>(c)));
    if (lower != list_file_name)
        fail(path + " is not named pest.dat, the one name the door reads its list by");
    // A bare "pest.dat" has no parent path, so the current folder stands in for it. Only the
    // folder must exist at this point; the file itself is not looked for.
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, error)) fail("there is no folder " + folder.string());
    return {folder.string(), path};
}

// The whole input byte for byte: the stream buffer iterators skip no blanks or line ends, which
// the parsers may need to see.
std::string read_input(const std::string& path) {
    if (path == "-") return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output, or a file replaced whole: written beside it and renamed over.
void write_output(const std::string& path, const std::string& bytes) {
    if (path.empty() || path == "-") {
        std::cout << bytes << std::flush;
        if (!std::cout) fail("cannot write to standard output");
        return;
    }
    // Beside the target, so that the rename stays within one file system. Until the rename the old
    // file keeps its contents, and a failed write leaves it as it was.
    const std::string scratch = path + ".new";
    {
        // The inner block closes this stream before the rename below.
        std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
        out << bytes;
        // Small output can still sit in the stream's buffer; flushing it now lets a full disk show
        // in the test that follows.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(scratch, ignored);
            fail("cannot write " + path);
        }
    }
    std::error_code error;
    fs::rename(scratch, path, error);
    if (error) {
        fs::remove(scratch, error);
        fail("cannot write " + path);
    }
}

// Stops only on a failed save. Other outcomes, such as changed_elsewhere, pass through, and
// callers that can meet them test for them afterwards.
void check_saved(SaveOutcome outcome, const ListFolder& list) {
    if (outcome == SaveOutcome::failed)
        fail("cannot save " + list.shown +
             ": it could not be opened, locked within five seconds or written (is it read-only?)");
}

std::string no_such_record(int n, size_t count) {
    return "the list has no record " + std::to_string(n) + " (it holds " + std::to_string(count) +
           ")";
}

// A whole number from 1 up, and within `list` when one is given. Without a list the upper bound is
// left to the caller, which learns it from the report's `found`.
int record_number(const std::string& text, const std::vector<PestRecord>* list = nullptr) {
    size_t used = 0;
    int n = 0;
    try {
        // stoi stops at the first character that is no digit and says how far it got: "12x" gives
        // 12 with `used` 2 against a length of 3, and is refused. Empty text or a number too large
        // for int throws, which leaves n at 0, so n < 1 refuses it even where `used` equals the
        // length.
        n = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || n < 1) fail("\"" + text + "\" is no record number (1, 2, ...)");
    if (list != nullptr && size_t(n) > list->size()) fail(no_such_record(n, list->size()));
    return n;
}

// Anything but "json" counts as CSV; the option checks in run let only the two names through.
Format format_named(const std::string& name) { return name == "json" ? Format::json : Format::csv; }

// Names a record by the same three fields that add_records compares to tell whether a caller is
// listed already. The lookups are used unchecked, so these names must stay known to
// find_record_field.
std::string record_key(const PestRecord& record) {
    return field_utf8(record, *find_record_field("first_name")) + " " +
           field_utf8(record, *find_record_field("last_name")) + ", data phone " +
           field_utf8(record, *find_record_field("data_phone"));
}

// The file is parsed completely before the list is touched, so a malformed one adds nothing. The
// records then go in with one save, and the outcome is told record by record.
void import_file(const ListFolder& list, const std::string& path, const std::string& format_name) {
    const std::string text = read_input(path);
    const Format format = format_name.empty() ? guess_format(text) : format_named(format_name);
    std::string error;
    std::vector<PestRecord> records = import_records(text, format, error);
    if (!error.empty())
        fail((path == "-" ? std::string("standard input") : path) + ", " + error +
             "; nothing imported");
    AdditionReport report = add_records(list, records);
    // Comes before the tally, so that no line reports on a record when the save failed.
    check_saved(report.outcome, list);
    int added = 0, skipped = 0, refused = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const char* said = "added";
        // The results run parallel to `records`: index i is the same record in both.
        switch (report.results[i]) {
        case Addition::added: ++added; break;
        case Addition::already_listed:
            said = "skipped (listed already)";
            ++skipped;
            break;
        case Addition::no_room:
            said = "refused (the list is full)";
            ++refused;
            break;
        }
        std::cout << said << ": " << record_key(records[i]) << "\n";
    }
    std::cout << added << " added, " << skipped << " skipped, " << refused << " refused\n"
              << std::flush;
    // The records that did fit are saved by now. With five new records and room for three, three
    // are added and the exit code is still 1.
    if (refused > 0)
        fail(std::to_string(refused) + " of the records refused: the list holds " +
             std::to_string(MAX_RECORDS) + " records at most");
}

void delete_number(const ListFolder& list, const std::string& number) {
    // Checked only for being a number of 1 or more; delete_record compares it with the list it
    // loads for the deletion itself.
    const int n = record_number(number);
    ChangeReport report = delete_record(list, n);
    // Must come before check_saved: the outcome of a record not found is still its default,
    // failed, and would be told as a save that went wrong. The list is read again just for the
    // count in the message.
    if (!report.found) fail(no_such_record(n, read_list(list).size()));
    check_saved(report.outcome, list);
    if (report.outcome == SaveOutcome::changed_elsewhere)
        fail("record " + std::to_string(n) +
             " was changed on another node meanwhile; nothing deleted");
    std::cout << "deleted " << n << ": " << record_key(report.record) << "\n";
}

void set_fields(const ListFolder& list, const std::string& number,
                const std::vector<std::string>& assignments) {
    const int n = record_number(number);
    std::string refusal;
    ChangeReport report = change_record(
        list,
        n,
        [&](PestRecord& record) -> std::string {
            // The assignments edit the record in the order given. If a later one is refused, the
            // earlier ones are lost too, because a non-empty answer makes change_record return
            // without saving.
            for (const std::string& assignment : assignments) {
                // Only the first equals sign divides: "comments=a=b" sets comments to "a=b".
                // Nothing after the sign makes an empty value, which is handed to set_field_utf8
                // like any other.
                size_t equals = assignment.find('=');
                if (equals == std::string::npos) return "\"" + assignment + "\" is no FIELD=VALUE";
                const std::string name = assignment.substr(0, equals);
                const PestRecordField* field = find_record_field(name);
                if (field == nullptr) return "no field named " + name;
                std::string why = set_field_utf8(record, *field, assignment.substr(equals + 1));
                if (!why.empty()) return name + " " + why;
            }
            return "";
        },
        refusal);
    if (!report.found) fail(no_such_record(n, read_list(list).size()));
    // A refusal also leaves the outcome at failed, so it has to be told before check_saved looks.
    if (!refusal.empty()) fail(refusal);
    check_saved(report.outcome, list);
    if (report.outcome == SaveOutcome::changed_elsewhere)
        fail("record " + std::to_string(n) +
             " was changed on another node meanwhile; nothing changed");
    std::cout << "changed " << n << ": " << record_key(report.record) << "\n";
}

// Tries the ID on a throwaway record, so it meets the same rules as a bbs_id given to the set
// command.
void check_bbs_id(const std::string& id) {
    PestRecord scratch{};
    std::string why = set_field_utf8(scratch, *find_record_field("bbs_id"), id);
    if (!why.empty()) fail("--bbs-id " + why);
}

bool is_verb(const std::string& word) {
    for (const char* verb : verbs) {
        if (word == verb) return true;
    }
    return false;
}

// pestlist FILE VERB ... names the file as pestcfg does; it becomes --file.
std::vector<std::string> arguments_of(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // "pest.dat list" becomes "--file pest.dat list", while a leading option or verb is left
    // alone. A folder named like a verb, say "export", has to be given as "./export" or with
    // --file.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] != '-' &&
        !is_verb(arguments[0])) {
        arguments.insert(arguments.begin(), "--file");
    }
    // CLI11 takes its arguments last first.
    return {arguments.rbegin(), arguments.rend()};
}

// Sets up the commands, parses, then does the one command chosen. Usage errors are answered here;
// a Failure passes on to main.
int run(int argc, char** argv) {
    CLI::App app{"pestlist: the Pest List Door's list (pest.dat) at the sysop's shell"};
    app.name("pestlist");
    app.set_version_flag("--version", std::string("pestlist (The Pest List Door) ") + door_version);
    // Exactly one command, which is why the chain of tests at the end needs no final else.
    app.require_subcommand(1);
    app.fallthrough();  // --file after the command, too
    app.footer(
        "FILE is pest.dat or its folder (default ./pest.dat), also given as the first argument.\n"
        "Every change goes through the door's own save: the lock every node takes, the change\n"
        "applied to the list as it is on disk, the file replaced whole. See pestlist(1).");
    std::string path = list_file_name;
    app.add_option("-f,--file", path, "pest.dat, or the folder that holds it")->type_name("FILE");

    CLI::App* list =
        app.add_subcommand("list", "the records, one a line, numbered as callers see them");
    // An int, so CLI11 itself turns away text that is no number, with the usage code. The commands
    // delete and set take text and leave that to record_number.
    int show_number = 0;
    CLI::App* show = app.add_subcommand("show", "every field of record N");
    show->add_option("N", show_number, "the record's number")->required();
    std::string find_text;
    CLI::App* find =
        app.add_subcommand("find", "the records that hold TEXT, letters in either case");
    find->add_option("TEXT",
                     find_text,
                     "searched for in names, alias, phones, download number, BBS ID, comments")
        ->required();
    std::string export_format = "csv", bbs_id, output;
    CLI::App* export_verb =
        app.add_subcommand("export", "every record, every field, in list order, UTF-8");
    export_verb->add_option("--format", export_format, "csv (RFC 4180, the default) or json")
        ->check(CLI::IsMember({"csv", "json"}));
    export_verb
        ->add_option("--bbs-id", bbs_id, "this board's ID, written where a record's BBS ID is N/A")
        ->type_name("ID");
    export_verb->add_option("-o,--output", output, "the file written (default: standard output)");
    // An empty format means none was named, and import_file then guesses it from the text.
    std::string import_path, import_format;
    CLI::App* import_verb =
        app.add_subcommand("import", "adds the records of FILE that are not listed yet");
    import_verb->add_option("FILE", import_path, "a CSV or JSON export, - for standard input")
        ->required();
    import_verb->add_option("--format", import_format, "csv or json (default: told by the file)")
        ->check(CLI::IsMember({"csv", "json"}));
    std::string delete_text;
    CLI::App* delete_verb = app.add_subcommand("delete", "takes record N out of the list");
    delete_verb->add_option("N", delete_text, "the record's number")->required();
    std::string set_text;
    std::vector<std::string> assignments;
    CLI::App* set = app.add_subcommand("set", "changes fields of record N");
    set->add_option("N", set_text, "the record's number")->required();
    set->add_option("FIELD=VALUE", assignments, "a field and its new text")->required();
    std::string html_output;
    CLI::App* html =
        app.add_subcommand("html", "the list as one web page, in the ANSI bulletin's colours");
    html->add_option("-o,--output", html_output, "the file written (default: standard output)");

    // CLI11 reports help and version as exceptions derived from ParseError, so their handlers must
    // stand before the general one.
    try {
        std::vector<std::string> arguments = arguments_of(argc, argv);
        app.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return exit_ok;
    } catch (const CLI::CallForVersion&) {
        std::cout << app.version() << "\n";
        return exit_ok;
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        // "The following argument ..." reads on after "pestlist: "; "N is required" stays.
        if (what.size() > 1 && std::islower(static_cast<unsigned char>(what[1])))
            what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
        std::cerr << "pestlist: " << what << "; see pestlist --help\n";
        return exit_usage;
    }

    const ListFolder folder = list_folder(path);
    const bool utf8 = locale_is_utf8();
    if (*list) {
        std::vector<PestRecord> records = read_list(folder);
        // Callers count from 1, so index 0 is shown as record 1.
        std::vector<int> numbers;
        for (size_t i = 0; i < records.size(); ++i) numbers.push_back(int(i + 1));
        std::cout << list_table(records, numbers, utf8);
    } else if (*show) {
        std::vector<PestRecord> records = read_list(folder);
        // Goes back through text to share record_number's range checks, which make the n - 1 below
        // a valid index.
        int n = record_number(std::to_string(show_number), &records);
        std::cout << record_page(records[size_t(n - 1)], n, utf8);
    } else if (*find) {
        std::vector<PestRecord> records = read_list(folder);
        std::vector<int> found = find_records(records, find_text);
        // A search without a match counts as a failure, so a script can tell it by the exit code.
        if (found.empty()) fail("no record holds \"" + find_text + "\"");
        std::cout << list_table(records, found, utf8);
    } else if (*export_verb) {
        // Checked before the list is read or any output is opened, so a bad ID leaves an existing
        // output file alone.
        if (!bbs_id.empty()) check_bbs_id(bbs_id);
        write_output(output,
                     export_records(read_list(folder), format_named(export_format), bbs_id));
    } else if (*import_verb) {
        import_file(folder, import_path, import_format);
    } else if (*delete_verb) {
        delete_number(folder, delete_text);
    } else if (*set) {
        set_fields(folder, set_text, assignments);
    } else if (*html) {
        std::string bulletin = ansi_bulletin(folder);
        if (bulletin.empty()) fail("cannot draw the list: no scratch folder for its bulletin");
        write_output(html_output, html_page(bulletin));
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A C++ program starts in the "C" locale, so this comes before run, which asks about the
    // locale to choose how tables are drawn.
    std::setlocale(LC_ALL, "");
    try {
        return run(argc, argv);
    } catch (const Failure& failure) {
        // Lines already printed, such as an import's report, come out ahead of the error when both
        // streams go to one terminal.
        std::cout.flush();
        std::cerr << "pestlist: " << failure.message << "\n";
        return exit_failed;
    }
}
