// pestdoor's command line: options, the door's own arguments, the mistakes.
#include "host/door_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::DoorCommandLine;
using Action = DoorCommandLine::Action;

// Known options are accepted before or after the configuration file. An unknown one is an error
// only in front of it, as with -x; after it, -N2 is passed to the door. A double dash ends the
// options, so -odd.cfg can be a file name.
TEST(DoorCommandLine, OptionsAndTheDoorsArguments) {
    struct Case {
        std::vector<std::string> arguments;  // after the program's name
        Action action;
        std::vector<std::string> door_arguments;
        std::string drop_file;
        // Checked only for usage errors, in the second loop.
        std::string error;
    };
    // In {"--drop-file", "x"} the x is used up as the option's value, which leaves no
    // configuration file. Help and version need none.
    const Case cases[] = {
        {{"PEST.CFG"}, Action::run, {"PEST.CFG"}, "", ""},
        {{"PEST.CFG", "PORT:F:1"}, Action::run, {"PEST.CFG", "PORT:F:1"}, "", ""},
        {{"--drop-file", "/srv/bbs/node 1/door32.sys", "PEST.CFG"},
         Action::run,
         {"PEST.CFG"},
         "/srv/bbs/node 1/door32.sys",
         ""},
        {{"PEST.CFG", "-d", "door32.sys"}, Action::run, {"PEST.CFG"}, "door32.sys", ""},
        {{"--drop-file=/a/b/DOOR.SYS", "PEST.CFG", "PORT:3F8:4"},
         Action::run,
         {"PEST.CFG", "PORT:3F8:4"},
         "/a/b/DOOR.SYS",
         ""},
        {{"--", "-odd.cfg"}, Action::run, {"-odd.cfg"}, "", ""},
        {{"PEST.CFG", "--help"}, Action::help, {}, "", ""},
        {{"-h"}, Action::help, {}, "", ""},
        {{"--version", "PEST.CFG"}, Action::version, {}, "", ""},
        {{}, Action::usage_error, {}, "", "no configuration file named"},
        {{"--drop-file", "x"}, Action::usage_error, {}, "", "no configuration file named"},
        {{"PEST.CFG", "--drop-file"},
         Action::usage_error,
         {},
         "",
         "--drop-file needs the drop file's path after it"},
        {{"--drop-file=", "PEST.CFG"},
         Action::usage_error,
         {},
         "",
         "--drop-file= needs the drop file's path"},
        {{"-x", "PEST.CFG"}, Action::usage_error, {}, "", "unknown option -x"},
        // Boards append options of their own after the door's arguments.
        {{"PEST.CFG", "-N2"}, Action::run, {"PEST.CFG", "-N2"}, "", ""},
        {{"PEST.CFG", "PORT:F:1", "--node=2"},
         Action::run,
         {"PEST.CFG", "PORT:F:1", "--node=2"},
         "",
         ""},
    };
    for (const Case& c : cases) {
        // The parser expects the program's name first, as in argv, so it is put in front of each
        // case.
        std::vector<std::string> arguments = {"pestdoor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        DoorCommandLine line = host::parse_door_command_line(arguments);
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(line.action, c.action);
        // For help, version and errors only the action is compared here, so the empty fields in
        // those cases promise nothing about the result.
        if (c.action != Action::run) continue;
        EXPECT_EQ(line.door_arguments, c.door_arguments);
        EXPECT_EQ(line.drop_file, c.drop_file);
    }
    // A separate pass compares the exact wording of each error.
    for (const Case& c : cases) {
        if (c.action != Action::usage_error) continue;
        std::vector<std::string> arguments = {"pestdoor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(host::parse_door_command_line(arguments).error, c.error);
    }
}

// A board may give the drop file as a plain second argument. It is taken as one only if there are
// exactly two arguments, the file exists, it does not read as a port and no option has named a
// drop file already.
TEST(DoorCommandLine, BoardPathsAmongTheDoorsArguments) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;  // after the program's name
        std::vector<std::string> door_arguments;
        std::string drop_file;
        bool config_on_host;
    };
    // The files that exist; an argument holding PORT is the door's port.
    const std::vector<std::string> files = {
        "PEST.CFG", "/bbs/doors/pest/PEST.CFG", "/bbs/node2/DOOR.SYS", "/bbs/PORTS/DOOR.SYS"};
    // The path under PORTS does exist, so that case shows the port test winning over the file
    // test. The node9 path given by option does not exist and is kept all the same. PEST.CFG
    // exists but is relative, so it is not marked as being on the host; only an absolute path to
    // an existing file is.
    const Case cases[] = {
        {"second argument a drop file",
         {"PEST.CFG", "/bbs/node2/DOOR.SYS"},
         {"PEST.CFG"},
         "/bbs/node2/DOOR.SYS",
         false},
        {"second argument no file",
         {"PEST.CFG", "/bbs/node3/DOOR.SYS"},
         {"PEST.CFG", "/bbs/node3/DOOR.SYS"},
         "",
         false},
        {"second argument names a port",
         {"PEST.CFG", "/bbs/PORTS/DOOR.SYS"},
         {"PEST.CFG", "/bbs/PORTS/DOOR.SYS"},
         "",
         false},
        {"the option wins",
         {"-d", "/bbs/node9/DOOR.SYS", "PEST.CFG", "/bbs/node2/DOOR.SYS"},
         {"PEST.CFG", "/bbs/node2/DOOR.SYS"},
         "/bbs/node9/DOOR.SYS",
         false},
        {"third argument",
         {"PEST.CFG", "/bbs/node2/DOOR.SYS", "X"},
         {"PEST.CFG", "/bbs/node2/DOOR.SYS", "X"},
         "",
         false},
        {"absolute configuration",
         {"/bbs/doors/pest/PEST.CFG", "PORT:F:1"},
         {"/bbs/doors/pest/PEST.CFG", "PORT:F:1"},
         "",
         true},
        {"absolute configuration that is missing", {"/bbs/PEST.CFG"}, {"/bbs/PEST.CFG"}, "", false},
        {"relative configuration", {"PEST.CFG"}, {"PEST.CFG"}, "", false},
    };
    // Takes the place of the file system, so the cases do not depend on the machine running them.
    auto names_a_file = [&](const std::string& path) {
        for (const std::string& file : files)
            if (file == path) return true;
        return false;
    };
    // Deliberately broad: PORT anywhere in the argument counts, even within a directory name.
    auto names_a_port = [](const std::string& argument) {
        return argument.find("PORT") != std::string::npos;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"pestdoor"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        DoorCommandLine line = host::parse_door_command_line(arguments);
        // Works on the parsed line in place. A recognised drop file leaves the door's arguments
        // and moves to drop_file, so the door never sees a path meant for the host.
        host::find_board_paths(line, names_a_file, names_a_port);
        EXPECT_EQ(line.door_arguments, c.door_arguments);
        EXPECT_EQ(line.drop_file, c.drop_file);
        EXPECT_EQ(line.config_on_host, c.config_on_host);
    }
}

}  // namespace
