// The sysop's DOS shell: the command interpreter runs while the caller waits.
#include "door/sysop/dos_shell.h"

void sysop_shell() {}

ShellPrepared shell_prepare() { return {nullptr, 0}; }

void shell_restore(uint16_t) {}
