// A file replaced whole or not at all: written beside its old version, flushed, renamed over.
#pragma once

#include <cstdint>

#include "pc/dos.h"

constexpr int safe_path_size = 80;

class SafeFile {
  public:
    // Creates the new version beside `path`. False when the path names no
    // file or the new version cannot be created.
    bool begin(const char* path);
    // False when not everything was written (a full disk).
    bool write(const void* data, uint32_t count);
    // With `ok`: flushes, closes and renames the new version over the old
    // file. Without, or when any of that fails, removes the new version and
    // leaves the old file as it was. Returns whether the file was replaced.
    bool finish(bool ok);

  private:
    dos::Handle handle_ = dos::no_handle;
    char path_[safe_path_size] = {};
    char temp_path_[safe_path_size] = {};
};
