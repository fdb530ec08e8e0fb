// The pestdoor executable: the Pest List Door on a PC wired to Linux.
#include <sys/stat.h>

#include <cstdio>

#include "app/pest_main.h"
#include "app/title_screens.h"
#include "door/lifecycle/port_argument.h"
#include "host/door_command_line.h"
#include "host/exit_codes.h"
#include "host/run_machine.h"

// Turns the command line into a ProgramRun and hands it to run_on_host, whose result is the exit
// code. Help, version and usage errors end here, before any setting is read or line opened.
// Otherwise find_board_paths first marks the Linux paths, since the arguments and environment
// built after it depend on what it moved or flagged.
int main(int argc, char** argv) {
    std::vector<std::string> given(argv, argv + argc);
    const std::string program = argc > 0 ? argv[0] : "pestdoor";
    host::DoorCommandLine line = host::parse_door_command_line(given);
    switch (line.action) {
    case host::DoorCommandLine::Action::help:
        std::fputs(host::door_usage(program).c_str(), stdout);
        return 0;
    case host::DoorCommandLine::Action::version:
        std::printf("pestdoor (The Pest List Door) %s\n", door_version);
        return 0;
    case host::DoorCommandLine::Action::usage_error:
        std::fprintf(stderr,
                     "%s: %s; usage: %s [--drop-file PATH] CONFIG [PORT] (--help tells more)\n",
                     program.c_str(),
                     line.error.c_str(),
                     program.c_str());
        return host::exit_code::usage;
    case host::DoorCommandLine::Action::run: break;
    }
    host::find_board_paths(
        line,
        [](const std::string& path) {
            // stat follows symbolic links, and anything there but a directory counts as a file.
            struct stat file = {};
            return ::stat(path.c_str(), &file) == 0 && !S_ISDIR(file.st_mode);
        },
        [](const std::string& argument) { return names_a_port(argument.c_str()); });
    host::ProgramRun run;
    run.arguments.push_back({program, ""});
    // The variable is set only when a path was given, so that otherwise the configuration's own
    // drop file path holds.
    if (!line.drop_file.empty()) run.environment.push_back({drop_file_variable, line.drop_file});
    for (const std::string& argument : line.door_arguments) {
        // Only the program's name is in the list when CONFIG's turn comes, so a size of 1 picks
        // out CONFIG alone. Its path goes into host_path, which run_on_host turns into a path on
        // the drive standing for the Linux root.
        bool on_host = line.config_on_host && run.arguments.size() == 1;
        run.arguments.push_back(on_host ? host::ProgramArgument{"", argument}
                                        : host::ProgramArgument{argument, ""});
    }
    return host::run_on_host(pest_main, run, host::WiringChecks::strict);
}
