// The sysop's function and Alt keys at the PC's keyboard.
#include "door/sysop/sysop_keys.h"

uint16_t sysop_key(uint16_t) { return 0; }

uint16_t toggle_pcboard_switch(uint16_t flag, uint16_t) { return flag ? 0 : 1; }
