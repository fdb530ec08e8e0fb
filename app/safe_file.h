// A file replaced whole or not at all: written beside its old version, flushed, renamed over.
#pragma once

#include <cstdint>

#include "pc/dos.h"

constexpr int safe_path_size = 80;

class SafeFile {
  public:
    // Creates the new version beside `path`, as the node's scratch file
    // (PEST and the node's number, .$$$). A scratch file left by a node
    // killed mid-save is reused or removed; when something else stands in
    // its name, the next name (.$$1 to .$$9) is taken. False when the path
    // names no file or no new version can be created.
    bool begin(const char* path);
    // False when not everything was written (a full disk).
    bool write(const void* data, uint32_t count);
    // With `ok`: flushes, closes and renames the new version over the old
    // file. Without, or when any of that fails, removes the new version and
    // leaves the old file as it was. Returns whether the file was replaced;
    // `version`, when given, is then the new file's.
    bool finish(bool ok, dos::FileVersion* version = nullptr);

  private:
    bool create_scratch(char last);

    dos::Handle handle_ = dos::no_handle;
    char path_[safe_path_size] = {};
    char temp_path_[safe_path_size] = {};
    int temp_last_ = 0;  // where the scratch name's last character stands
};
