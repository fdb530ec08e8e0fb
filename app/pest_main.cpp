// Program entry of the Pest List Door: configuration, door start, title, command loop.
#include "app/pest_main.h"

#include "app/app_state.h"
#include "app/door_config.h"
#include "app/main_menu.h"
#include "app/pest_record.h"
#include "app/title_screens.h"
#include "app/visit_log.h"
#include "door/console/caller_window.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "door/serial/clock_tick.h"
#include "pc/dos.h"

namespace {

// Starts the door, runs it and turns each kind of failed start into an exit code. pest_main reads
// the configuration named by argv[1], copies it into the shared state, and only then calls
// door_init, which needs the drop file path from it. Most failures are both shown and logged,
// through text built up in fixed buffers by append_text. After a successful start the exit handler
// is registered, the title and menu are drawn, and command_loop has control until the run ends.
constexpr int start_failure_count = 9;
// A Linux path of the longest kind (PATH_MAX) on the PC's root drive.
constexpr int long_path_size = 4096 + 3;
// 128 bytes for the texts and the short paths of the configuration; more
// for a drop file named on the command line.
constexpr int start_failure_size = 128 + long_path_size;
constexpr int second_argument_max = 25;
constexpr int failed_start_exit_code = 1;
constexpr int arguments_with_port = 3;  // the program, CONFIG, PORT

const char* const no_screen_message =
    "Local call, but nothing shows the PC's screen: standard output is not a terminal, or "
    "PEST_DISPLAY=none";

const char* const pest_exit_messages[exit_message_count] = {
    " ",
    "CARRIER DROPPED! msg\n",
    "Keyboard Timeout msg\n",
    "Sysop return request msg\n",
    "System time expired msg\n",
    "Goobye, hangup msg\n",
};

// What each failure code appends to its message.
enum class Appended {
    drop_file_path,
    second_argument,
    nothing
};

struct StartFailure {
    const char* text;
    Appended appended;
};

// The order is the order of door_init's failure codes, which count from 1: code 3 picks the third
// entry, the unknown file type, and adds the drop file's path. A new code needs its entry at the
// matching place and a higher start_failure_count.
const StartFailure start_failures[start_failure_count] = {
    {"Error opening system file - ", Appended::drop_file_path},
    {"Error reading system file - ", Appended::drop_file_path},
    {"Unknown BBS file type - ", Appended::drop_file_path},
    {"Error opening users file  - ", Appended::second_argument},
    {"Invalid User Record in - ", Appended::second_argument},
    {"Error reading user record - ", Appended::nothing},
    {"Port syntax error: USAGE: PORT:AAAA:X AAAA=COMBASE X=IRQ", Appended::nothing},
    {"Fossil driver not installed", Appended::nothing},
    {"Unable to allocate memory", Appended::nothing},
};

PROGRAM_DATA constinit DoorConfig door_config{};
PROGRAM_DATA constinit char drop_file_path[drop_file_path_width] = {};
PROGRAM_DATA constinit char second_argument[second_argument_max + 1] = {};
PROGRAM_DATA constinit char start_failure_text[start_failure_size] = {};
PROGRAM_DATA constinit char long_drop_file_path[long_path_size] = {};
PROGRAM_DATA constinit char configuration_message[start_failure_size] = {};

// The buffer must already hold a text ending in NUL. With a size of 10 and "abc" in it, n is 3 and
// up to 6 more characters fit. In a full buffer one byte is left, so nothing is added and the NUL
// is written again.
void append_text(char* buffer, int size, const char* text) {
    int n = field_length(buffer, size);
    copy_field(buffer + n, size - n, text);
}

// The drop file that the board named on the door's command line, which
// the host hands on in the environment.
void take_drop_file_setting() {
    // Must run before drop_file_in_use is asked. A variable that is unset or empty leaves the
    // first byte 0, and the configuration's path is used.
    const char* named = dos::getenv(drop_file_variable);
    if (named != nullptr) copy_field(long_drop_file_path, long_path_size, named);
}

// The drop file door_init reads: the command line's, else the configuration's.
char* drop_file_in_use() {
    return long_drop_file_path[0] != 0 ? long_drop_file_path : drop_file_path;
}

void report_start_failure(int code) {
    // The code must lie between 1 and start_failure_count, which pest_main checks before the call,
    // as the table is indexed without a test here.
    const StartFailure& failure = start_failures[code - 1];
    copy_field(start_failure_text, start_failure_size, failure.text);
    if (failure.appended == Appended::drop_file_path) {
        append_text(start_failure_text, start_failure_size, drop_file_in_use());
    } else if (failure.appended == Appended::second_argument) {
        append_text(start_failure_text, start_failure_size, second_argument);
    }
    const char* const message[] = {start_failure_text};
    door_print_message(0, message);
    log_failed_start(failed_start_exit_code, start_failure_text);
}

// Digits come out lowest first and are then turned round: 426 is collected as 6, 2, 4. The loop
// runs at least once, so zero gives "0". Eight digits are the limit; a 16-bit byte count needs at
// most five.
void append_number(char* buffer, int size, unsigned value) {
    char digits[8];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && n < int(sizeof digits));
    char text[sizeof digits + 1];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    append_text(buffer, size, text);
}

// A configuration that cannot be used stops the door with one line that
// says what is wrong and how to mend it: a board would otherwise log the
// run as a caller who left.
int refuse_configuration(const char* path, uint16_t open_error, uint16_t bytes_read) {
    char* m = configuration_message;
    const int size = start_failure_size;
    copy_field(m, size, "The configuration file ");
    append_text(m, size, path);
    // Refused access is told apart from the other open errors because making the file again would
    // not help; the user's rights have to change.
    if (open_error == dos::dos_access_denied) {
        append_text(m, size, " cannot be opened: the door may not read it; give the user");
        append_text(m, size, " the door runs as the right to read it");
    } else if (open_error != dos::dos_ok) {
        append_text(m, size, " cannot be opened; make it with pestcfg ");
        append_text(m, size, path);
        append_text(m, size, " create, or name the file the door should read");
    } else {
        // Without an open error the fault lies in the size: either nothing was read, or both the
        // count read and the count needed are named.
        if (bytes_read == 0) {
            append_text(m, size, " is empty");
        } else {
            append_text(m, size, " holds ");
            append_number(m, size, bytes_read);
            append_text(m, size, " bytes, not ");
            append_number(m, size, unsigned(door_config_size));
        }
        append_text(m, size, "; make it again with pestcfg ");
        append_text(m, size, path);
        append_text(m, size, " create");
    }
    const char* const message[] = {m};
    door_print_message(0, message);
    log_failed_start(configuration_exit_code, m);
    return configuration_exit_code;
}

void app_exit_handler() {
    // Both flags are tested so that a run already ended, by a quit for instance, is not ended a
    // second time.
    if (app_state.door_started && !app_state.door_ended) end_door_run();
}

// Every copy is bounded by the width of its target, so a field that fills its whole width in the
// file still gets a NUL, at the cost of its last character.
void copy_configuration() {
    copy_field(drop_file_path, drop_file_path_width, door_config.drop_file_path);
    copy_field(door_state.bbs_name, bbs_name_width, door_config.bbs_name);
    copy_field(app_state.sysop_name, caller_name_width, door_config.sysop_name);
    copy_field(app_state.editor_name_1, caller_name_width, door_config.editor_name_1);
    copy_field(app_state.editor_name_2, caller_name_width, door_config.editor_name_2);
    copy_field(app_state.edit_password, edit_password_width, door_config.edit_password);
    copy_field(app_state.bulletin_path, bulletin_path_width, door_config.bulletin_path);
    // Taken from the path just copied, so it must follow that line. The buffer is one byte wider
    // to make room for the added letter: "BULL" becomes "BULLg", and the longest path,
    // bulletin_path_width - 1 characters, ends with its NUL in the last byte.
    copy_field(app_state.graphic_bulletin_path, bulletin_path_width + 1, app_state.bulletin_path);
    int n = field_length(app_state.graphic_bulletin_path, bulletin_path_width + 1);
    app_state.graphic_bulletin_path[n] = 'g';
    app_state.graphic_bulletin_path[n + 1] = '\0';
}

}  // namespace

int pest_main(int argc, char** argv) {
    take_drop_file_setting();
    note_visit_start();
    door_state.offhook_after_carrier_loss = 1;
    door_state.use_users_file = 0;
    door_set_inactivity(1, 3);
    door_state.exit_color = color_light_grey;
    door_state.exit_messages = pest_exit_messages;
    // The port is taken only when exactly two arguments follow the program; with more or fewer,
    // second_argument stays empty and door_init gets an empty text.
    if (argc == arguments_with_port) {
        copy_field(second_argument, second_argument_max + 1, argv[2]);
    }
    // Without a configuration file named, the run ends with code 1 and shows no message.
    if (argc < 2) {
        return failed_start_exit_code;
    }
    uint16_t bytes_read = 0;
    uint16_t open_error = dos::dos_ok;
    bool opened = read_door_config(argv[1], door_config, &bytes_read, &open_error);
    // The size is tested as well as the opening, since a file can open and still be too short to
    // fill the whole record.
    if (!opened || bytes_read < door_config_size) {
        return refuse_configuration(argv[1], open_error, bytes_read);
    }
    copy_configuration();

    int code = door_init(drop_file_in_use(), second_argument);
    if (code == door_init_no_screen) {
        const char* const message[] = {no_screen_message};
        door_print_message(0, message);
        log_failed_start(no_screen_exit_code, no_screen_message);
        return no_screen_exit_code;
    }
    if (code != door_init_ok) {
        // A code outside the table still ends the run with exit code 1, but without a message or a
        // log entry from here.
        if (code >= 1 && code <= start_failure_count) {
            report_start_failure(code);
        }
        return failed_start_exit_code;
    }
    // Set only once door_init has succeeded, so app_exit_handler never ends a run that did not
    // start.
    app_state.door_started = 1;
    dos::atexit(app_exit_handler);

    // When neither flag is set, graphics and ANSI are both switched on before the first screen is
    // drawn.
    if (!door_state.caller_ansi && !door_state.caller_graphics) {
        door_state.caller_graphics = 1;
        door_set_ansi(1);
    }
    door_open_caller_window();
    door_set_color(color_white);
    show_title_screen();
    show_main_menu();
    command_loop();
    // Reached when command_loop finds an abort at the top of a pass; closing the run is then left
    // to the exit handler.
    return 0;
}
