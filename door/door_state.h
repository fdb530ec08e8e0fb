// The door runtime's one shared record: caller, time, end of run, console, serial.
//
// Interrupt handlers store single bytes or words here (door_abort,
// carrier_lost, exit_reason, status_refresh, inactivity_expired, caller_stop,
// current_attr); the main line reads them without a lock.
#pragma once

#include <cstdint>

#include "pc/dos.h"

enum class DropFileKind : uint8_t {
    none = 0,
    pcboard_sys,
    callinfo_bbs,
    dorinfo,
    door_sys,
    generic_sys,
    door32_sys,
};

// DOOR32.SYS line 1: how the board hands the caller over.
enum class CommType : uint8_t {
    local = 0,
    serial = 1,  // the handle is the COM port number
    socket = 2,  // the handle is a connected socket the door inherited
};

constexpr int drop_file_buffer_size = 4096;  // line-oriented files: up to 4095 bytes
constexpr int pcboard_record_max = 160;
constexpr int users_record_size = 400;
constexpr int input_buffer_size = 128;
constexpr int exit_message_count = 6;
constexpr int door_message_count = 12;
constexpr int node_number_width = 5;

using Flag = uint16_t;  // 1 = on

// Why the run ends (DoorState::exit_reason); door_exit shows the exit text
// of that index.
enum ExitReason : uint8_t {
    exit_normal = 0,  // the application ends the run
    exit_carrier_lost = 1,
    exit_inactivity = 2,  // the keyboard time-out
    exit_sysop = 3,       // the sysop sends the caller back to the board
    exit_time_expired = 4,
    exit_hang_up = 5,  // the application logs the caller off the board
};

// Where the last key came from (DoorState::key_source).
enum KeySource : uint16_t {
    key_source_none = 0,
    key_source_local = 1,
    key_source_caller = 2,
};

// The runtime's own texts: exit texts indexed by exit_reason, and the
// message table (entry 0 "<Screen Display On>", 1 the event warning, ...).
extern const char* const default_exit_messages[exit_message_count];
extern const char* const default_door_messages[door_message_count];

struct DoorState {
    // ---- Drop file and caller ----
    DropFileKind drop_file_kind = DropFileKind::none;
    Flag pcboard_old_format = 0;
    dos::Handle pcboard_file = dos::no_handle;
    uint8_t pcboard_record[drop_file_buffer_size] = {};
    uint16_t pcboard_record_length = 0;  // bytes read
    Flag use_users_file = 0;
    dos::Handle users_file = dos::no_handle;
    uint8_t users_record[users_record_size] = {};
    char bbs_name[64] = {};
    char caller_name[26] = {};
    // The drop file's name did not fit caller_name, or held a NUL: what
    // caller_name holds is only part of it, and names nobody.
    Flag caller_name_cut = 0;
    char caller_city[25] = {};
    char caller_security[6] = {};
    uint8_t caller_security_level = 0;
    char connect_speed[6] = {};
    char dte_speed[6] = {};
    // Up to five characters: a board's node number whole, up to 99999.
    char node_number[node_number_width + 1] = {' ', ' ', 0, 0, 0, 0};
    uint16_t user_record_number = 0;
    char logon_time[6] = {};  // HH:MM
    Flag error_corrected = 0;
    uint16_t caller_ansi = 0;  // bit 0
    Flag caller_graphics = 0;
    Flag ansi_control = 0;
    Flag local_display = 1;
    Flag printer_on = 0;
    Flag page_bell = 0;
    Flag caller_alarm = 0;
    uint16_t port_number = 0;
    uint16_t local_mode = 0;                // bit 0
    CommType comm_type = CommType::serial;  // DOOR32.SYS only
    uint16_t socket_handle = 0;             // DOOR32.SYS with comm type 2

    // ---- Time ----
    char today_date[9] = {};    // MM/DD/YY
    char start_time[9] = {};    // HH:MM:SS
    char current_time[9] = {};  // HH:MM:SS
    int16_t minutes_left_at_start = 0;
    int16_t minutes_used_before = 0;
    int16_t time_adjustment = 0;
    int16_t time_credit = 0;
    int16_t time_allowed = 0;
    Flag event_active = 0;
    Flag event_slides = 0;
    char event_time[6] = {};  // HH:MM

    // ---- End of the run ----
    volatile ExitReason exit_reason = exit_normal;
    uint16_t exit_color = 13;
    const char* const* exit_messages = default_exit_messages;
    Flag offhook_after_carrier_loss = 0;
    volatile Flag door_abort = 0;
    volatile Flag carrier_lost = 0;

    // ---- Console ----
    KeySource key_source = key_source_none;
    Flag ext_key_local = 0;
    Flag remote_nul_seen = 0;
    Flag param_scan_started = 0;
    volatile Flag status_refresh = 0;
    Flag status_drawing = 0;
    volatile uint8_t current_attr = 0;
    char door_input_buffer[input_buffer_size] = {};
    char door_param_buffer[input_buffer_size] = {};
    const char* const* door_messages = default_door_messages;
    uint8_t echo_mask = 0;
    Flag caller_window = 0;  // the caller's terminal has the scrolling region of rows 1-23

    // ---- Serial side ----
    Flag fossil_mode = 0;
    uint16_t fossil_init_function = 0x1C00;  // AX of FOSSIL initialise: 1Ch, else 04h
    Flag port_from_command_line = 0;
    volatile uint8_t port_active = 0;  // bit 0
    volatile Flag tx_stalled = 0;
    Flag carrier_watch = 1;
    volatile Flag dsr_on = 0;
    volatile Flag dcd_on = 0;
    Flag dtr_on = 0;
    volatile Flag inactivity_expired = 0;
    volatile Flag caller_stop = 0;
    uint16_t drain_steps = 100;
    // Clock ticks that the drain at close may take in all; 0: no limit.
    uint16_t drain_tick_limit = 0;
    Flag local_bell_off = 0;

    // ---- Status line ----
    uint16_t status_page = 1;
};

extern DoorState door_state;

// The one way to ask each of the flags that end a run or hold its output.
inline bool aborting() { return door_state.door_abort != 0; }
inline bool carrier_lost() { return door_state.carrier_lost != 0; }
inline bool output_stalled() { return door_state.tx_stalled != 0; }
