// Who the caller is: his name from the drop file against the configuration's names and the records' owners.
#include "app/caller_names.h"

#include "app/app_state.h"
#include "app/door_config.h"
#include "app/pest_record.h"
#include "door/door_state.h"

namespace {

constexpr char sysop_caller[] = "SYSOP ";

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool caller_named(const char* name, int width) {
    if (door_state.caller_name_cut != 0 || name[0] == '\0') return false;
    const int caller_width = int(sizeof door_state.caller_name);
    const char* caller = door_state.caller_name;
    int n = field_length(name, width);
    if (n != field_length(caller, caller_width)) return false;
    for (int i = 0; i < n; ++i)
        if (upper(caller[i]) != upper(name[i])) return false;
    return true;
}

bool caller_is_sysop() {
    return caller_named(app_state.sysop_name, caller_name_width) ||
           caller_named(sysop_caller, int(sizeof sysop_caller));
}
