// Chat between the sysop at the PC and the caller, on both screens.
#pragma once

// F10: runs until the sysop presses ESC or the run is ending.
void sysop_chat();
