// The List manager's one global record.
#include "app/app_state.h"

PROGRAM_DATA constinit AppState app_state{};
