// The pestdoor executable: the Pest List Door on a PC wired to Linux.
#include <cstdio>

#include "app/pest_main.h"
#include "app/title_screens.h"
#include "host/door_command_line.h"
#include "host/exit_codes.h"
#include "host/run_machine.h"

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
    std::vector<host::ProgramArgument> arguments{{program, ""}};
    if (!line.drop_file.empty()) arguments.push_back({host::drop_file_argument, line.drop_file});
    for (const std::string& argument : line.door_arguments) arguments.push_back({argument, ""});
    return host::run_on_host(pest_main, arguments, host::WiringChecks::strict);
}
