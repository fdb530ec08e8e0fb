// The wait for room in a full transmit queue.
#include "door/serial/send_wait.h"

#include "door/lifecycle/time_keeping.h"  // hook: the time check while output waits
#include "pc/dos.h"

void wait_for_room() {
    door_check_time();
    dos::delay(1);
}
