// The wait for room in a full transmit queue.
#pragma once

// One millisecond of waiting for room to send. The caller's time limit holds
// meanwhile, as at a key poll: a caller who holds the output (Ctrl-S) or
// takes nothing, and sends a byte now and then, cannot keep the node past it.
void wait_for_room();
