// The door runtime's shared record, fresh at every program load, and its texts.
#include "door/door_state.h"

const char* const default_exit_messages[exit_message_count] = {
    "Returning to system, Please wait...      \r\n",
    "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!",
    "\r\n\aSysop has requested your return to the board...",
    "\r\n\a Returning to system, time Expired!",
    "Thanks for calling ...                   \r\n",
};

// Entries 2 and 7 to 9 are prompt texts that this door never shows.
const char* const default_door_messages[door_message_count] = {
    "<Screen Display On>",
    "Warning, Time adjusted due to upcoming event!",
    "",
    "Press (ESC) to end chat mode. Sysop chat active. ",
    "\r\nSysop chat ended. ",
    "Sysop has exited to DOS, please standby ...",
    "Sysop has returned. Thanks for waiting. ",
    "",
    "",
    "",
    " (Enter) or (Y)es, (N)o, (NS)nonstop? ",
    "More: ",
};

PROGRAM_DATA constinit DoorState door_state{};
