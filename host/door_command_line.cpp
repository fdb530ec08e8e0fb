// pestdoor's command line: the options of a Linux board, then the door's own arguments.
#include "host/door_command_line.h"

namespace host {

namespace {

// Sorts the arguments into pestdoor's options and the door's own arguments, then settles which of
// the door's arguments are Linux files. Parsing goes by the text alone; files and port names are
// looked into only afterwards, through the two tests handed to find_board_paths. That second step
// works on the parsed line in place and needs its drop_file and door_arguments already filled.
constexpr std::string_view drop_file_option = "--drop-file";

// A lone "-" and an empty argument are no options, so they pass to the door.
bool is_option(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// Starts from a fresh line, so nothing gathered before the mistake reaches the caller.
DoorCommandLine usage_error(const std::string& error) {
    DoorCommandLine line;
    line.action = DoorCommandLine::Action::usage_error;
    line.error = error;
    return line;
}

}  // namespace

DoorCommandLine parse_door_command_line(const std::vector<std::string>& arguments) {
    DoorCommandLine line;
    bool options_end = false;
    // Argument 0 is the program's own name; an empty vector skips the loop and ends as a missing
    // configuration file.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options_end || !is_option(argument)) {
            line.door_arguments.push_back(argument);
        } else if (argument == "--") {
            options_end = true;
        } else if (argument == "-h" || argument == "--help") {
            // Returning at once means that help needs no CONFIG and that mistakes further on go
            // unreported; one found earlier has already won.
            line.action = DoorCommandLine::Action::help;
            return line;
        } else if (argument == "--version") {
            line.action = DoorCommandLine::Action::version;
            return line;
        } else if (argument == "-d" || argument == drop_file_option) {
            // An empty path is refused because an empty drop_file means that none was given.
            if (i + 1 == arguments.size() || arguments[i + 1].empty())
                return usage_error(argument + " needs the drop file's path after it");
            // Stepping over the path keeps it from being read as CONFIG or as an option, even if
            // it begins with "-". When the option is repeated, the last path counts.
            line.drop_file = arguments[++i];
        } else if (argument.rfind(std::string(drop_file_option) + "=", 0) == 0) {
            // The option's 11 characters and the "=" are skipped: "--drop-file=/bbs/door.sys"
            // leaves "/bbs/door.sys".
            line.drop_file = argument.substr(drop_file_option.size() + 1);
            if (line.drop_file.empty())
                return usage_error("--drop-file= needs the drop file's path");
        } else if (!line.door_arguments.empty()) {
            // Boards append arguments of their own; the door takes what
            // follows CONFIG as it takes any second argument.
            line.door_arguments.push_back(argument);
        } else {
            return usage_error("unknown option " + argument);
        }
    }
    if (line.door_arguments.empty()) return usage_error("no configuration file named");
    return line;
}

void find_board_paths(DoorCommandLine& line, const PathTest& names_a_file,
                      const PathTest& names_a_port) {
    std::vector<std::string>& door = line.door_arguments;
    // The port test comes first, so an argument that reads as a port stays one even if a file has
    // that name. With three or more arguments nothing is moved.
    if (line.drop_file.empty() && door.size() == 2 && !names_a_port(door[1]) &&
        names_a_file(door[1])) {
        line.drop_file = door[1];
        door.pop_back();
    }
    // Only the second argument can have been removed above, so door[0] is still CONFIG.
    line.config_on_host = !door.empty() && door[0].starts_with('/') && names_a_file(door[0]);
}

std::string door_usage(const std::string& program) {
    return "Usage: " + program +
           " [--drop-file PATH] CONFIG [PORT | DROP-FILE]\n"
           "Runs the Pest List Door for the caller a board hands it.\n"
           "\n"
           "  CONFIG              the configuration file made with pestcfg (a DOS path,\n"
           "                      or a Linux path beginning with /)\n"
           "  PORT                PORT:AAAA:X (a UART at hexadecimal base AAAA, IRQ X)\n"
           "                      or PORT:F:n (FOSSIL port n), overriding the drop file's port\n"
           "  DROP-FILE           an existing file in PORT's place: the drop file, as -d\n"
           "  -d, --drop-file PATH  the drop file as a Linux path, instead of the\n"
           "                      configuration's drop_file_path\n"
           "  -h, --help          this text\n"
           "      --version       the door's version\n"
           "\n"
           "The caller's line and the PC are wired by PEST_ settings in the environment\n"
           "(PEST_COM1-4, PEST_FOSSIL, PEST_UART, PEST_DISPLAY, PEST_DRIVE_x, PEST_LOG);\n"
           "see pestdoor(1) or the README.\n";
}

}  // namespace host
