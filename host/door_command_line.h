// pestdoor's command line: the options of a Linux board, then the door's own arguments.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace host {

struct DoorCommandLine {
    enum class Action {
        run,
        help,
        version,
        usage_error,
    };
    Action action = Action::run;
    // CONFIG [PORT] and whatever follows, as the door takes them.
    std::vector<std::string> door_arguments;
    // The drop file as a Linux path, overriding the configuration's; "" when not given.
    std::string drop_file;
    // CONFIG is a Linux path (the first door argument), not a DOS one.
    bool config_on_host = false;
    std::string error;  // what is wrong, for usage_error
};

// Options (-h, --help, --version, -d PATH, --drop-file PATH,
// --drop-file=PATH) may stand anywhere before "--"; every other argument
// is the door's, and so is an unknown option after the first of them. At
// least one (the configuration file) is needed.
DoorCommandLine parse_door_command_line(const std::vector<std::string>& arguments);

using PathTest = std::function<bool(const std::string&)>;

// What of the door's arguments names Linux files, as boards give them: a
// second argument that the door would not take as a port and that names an
// existing file is the drop file (unless -d named one), and a CONFIG that
// begins with / and names an existing file is that Linux file.
void find_board_paths(DoorCommandLine& line, const PathTest& names_a_file,
                      const PathTest& names_a_port);

// The usage text, naming the program as `program`.
std::string door_usage(const std::string& program);

}  // namespace host
