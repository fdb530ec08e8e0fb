// Taking turns at a file that several nodes change: opened and locked, or told to wait.
#pragma once

#include <cstdint>

#include "pc/dos.h"

// The region every node locks around a change: one byte far past any data,
// so a node that only reads is never held up.
constexpr uint32_t turn_lock_offset = 0x7FFF0000;
constexpr uint32_t turn_lock_length = 1;
constexpr unsigned turn_retry_ms = 50;

// Opens `path` for reading and writing (made empty when there is none, or
// where a symbolic link names a file not there yet) and takes the lock,
// trying `attempts` times turn_retry_ms apart while another node holds the
// lock or the file. A file replaced while this node waited is opened
// again, so the lock is always on the file the name now names.
bool open_locked(const char* path, int attempts, dos::Handle& handle);

// Gives the lock back and closes the file.
void close_locked(dos::Handle handle);
