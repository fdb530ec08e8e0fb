// pestdoor's command line: the options of a Linux board, then the door's own arguments.
#pragma once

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
    std::string error;  // what is wrong, for usage_error
};

// Options (-h, --help, --version, -d PATH, --drop-file PATH,
// --drop-file=PATH) may stand anywhere before "--"; every other argument
// is the door's. At least one (the configuration file) is needed.
DoorCommandLine parse_door_command_line(const std::vector<std::string>& arguments);

// The usage text, naming the program as `program`.
std::string door_usage(const std::string& program);

// The door's own argument that carries the drop file's DOS path.
constexpr const char* drop_file_argument = "--drop-file=";

}  // namespace host
