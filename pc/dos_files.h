// DOS file services over host folders: drives, path resolution, handles, sharing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/dos.h"

namespace pc {

class DosFileSystem {
  public:
    DosFileSystem();
    ~DosFileSystem();
    DosFileSystem(const DosFileSystem&) = delete;
    DosFileSystem& operator=(const DosFileSystem&) = delete;

    void map_drive(char letter, const std::string& host_folder);
    void set_current_drive(char letter);

    // The host path a DOS path names (components matched regardless of
    // case); empty when a folder on the way does not exist.
    std::string resolve(const char* dos_path) const;

    uint16_t open(const char* path, dos::Access access, dos::Share share, dos::Handle& handle);
    uint16_t create(const char* path, dos::Handle& handle);
    uint16_t create_new(const char* path, dos::Handle& handle);
    uint16_t read(dos::Handle handle, void* buffer, uint16_t count, uint16_t& done);
    uint16_t write(dos::Handle handle, const void* buffer, uint16_t count, uint16_t& done);
    uint16_t seek(dos::Handle handle, int32_t offset, dos::SeekFrom from, uint32_t& position);
    uint16_t commit(dos::Handle handle);
    uint16_t close(dos::Handle handle);
    uint16_t remove(const char* path);
    uint16_t rename(const char* from, const char* to);
    uint16_t lock(dos::Handle handle, uint32_t offset, uint32_t length);
    uint16_t unlock(dos::Handle handle, uint32_t offset, uint32_t length);
    uint16_t file_version(dos::Handle handle, dos::FileVersion& version);

    // Closes every handle a program left open (at program exit).
    void close_all();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pc
