// Chat between the sysop at the PC and the caller, on both screens.
#include "door/sysop/chat.h"

void sysop_chat() {}
