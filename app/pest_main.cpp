// Program entry of the Pest List Door: configuration, door start, title, command loop.
#include "app/pest_main.h"

#include "app/app_state.h"
#include "app/door_config.h"
#include "app/main_menu.h"
#include "app/pest_record.h"
#include "app/title_screens.h"
#include "door/console/door_input.h"
#include "door/console/door_output.h"
#include "door/door_state.h"
#include "door/lifecycle/door_init.h"
#include "door/serial/clock_tick.h"
#include "pc/dos.h"

namespace {

constexpr int start_failure_count = 9;
constexpr int start_failure_size = 128;
constexpr int second_argument_max = 25;
constexpr int failed_start_exit_code = 1;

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

void append_text(char* buffer, int size, const char* text) {
    int n = field_length(buffer, size);
    copy_field(buffer + n, size - n, text);
}

void report_start_failure(int code) {
    const StartFailure& failure = start_failures[code - 1];
    copy_field(start_failure_text, start_failure_size, failure.text);
    if (failure.appended == Appended::drop_file_path) {
        append_text(start_failure_text, start_failure_size, drop_file_path);
    } else if (failure.appended == Appended::second_argument) {
        append_text(start_failure_text, start_failure_size, second_argument);
    }
    const char* const message[] = {start_failure_text};
    door_print_message(0, message);
}

void app_exit_handler() {
    if (app_state.door_started && !app_state.door_ended) {
        door_exit();
        app_state.door_ended = 1;
    }
}

void copy_configuration() {
    copy_field(drop_file_path, drop_file_path_width, door_config.drop_file_path);
    copy_field(door_state.bbs_name, bbs_name_width, door_config.bbs_name);
    copy_field(app_state.sysop_name, caller_name_width, door_config.sysop_name);
    copy_field(app_state.editor_name_1, caller_name_width, door_config.editor_name_1);
    copy_field(app_state.editor_name_2, caller_name_width, door_config.editor_name_2);
    copy_field(app_state.edit_password, edit_password_width, door_config.edit_password);
    copy_field(app_state.bulletin_path, bulletin_path_width, door_config.bulletin_path);
    copy_field(app_state.graphic_bulletin_path, bulletin_path_width + 1, app_state.bulletin_path);
    int n = field_length(app_state.graphic_bulletin_path, bulletin_path_width + 1);
    app_state.graphic_bulletin_path[n] = 'g';
    app_state.graphic_bulletin_path[n + 1] = '\0';
}

}  // namespace

int pest_main(int argc, char** argv) {
    door_state.offhook_after_carrier_loss = 1;
    door_state.use_users_file = 0;
    door_set_inactivity(1, 3);
    door_state.exit_color = color_light_grey;
    door_state.exit_messages = pest_exit_messages;
    if (argc == 3) {
        copy_field(second_argument, second_argument_max + 1, argv[2]);
    }
    if (argc < 2) {
        return failed_start_exit_code;
    }
    if (!read_door_config(argv[1], door_config)) {
        return failed_start_exit_code;
    }
    copy_configuration();

    int code = door_init(drop_file_path, second_argument);
    if (code != door_init_ok) {
        if (code >= 1 && code <= start_failure_count) {
            report_start_failure(code);
        }
        return failed_start_exit_code;
    }
    app_state.door_started = 1;
    dos::atexit(app_exit_handler);

    if (!door_state.caller_ansi && !door_state.caller_graphics) {
        door_state.caller_graphics = 1;
        door_set_ansi(1);
    }
    door_set_color(color_white);
    show_title_screen();
    show_main_menu();
    command_loop();
    return 0;
}
