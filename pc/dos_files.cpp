// DOS file handles over host files; sharing modes and region locks held as host file locks.
//
// Each open takes shared open-file-description locks on marker bytes far
// beyond any data: one for each access it has and one for each access it
// denies. An open is refused when another open holds a marker that conflicts
// with it. The locks belong to the open file, so the rules hold alike between
// handles of one machine, between two machines in one process and between
// two door processes on the same folder. Region locks (5Ch) are exclusive
// open-file-description locks on the region itself: fcntl record locks,
// which Linux also holds across machines on NFS.
#include "pc/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace pc {

namespace {

namespace fs = std::filesystem;

// Marker bytes of the sharing locks.
namespace share_marker {
constexpr off_t base = off_t(0x7FFF'FFFF'0000'0000);
constexpr off_t reading = base + 0;
constexpr off_t writing = base + 1;
constexpr off_t denying_read = base + 2;
constexpr off_t denying_write = base + 3;
constexpr off_t count = 4;
}  // namespace share_marker

// The first handle a file gets; 0-4 are the standard devices.
constexpr dos::Handle first_file_handle = 5;
constexpr int handles_per_machine = 15;  // a DOS program's 20 less the standard five

// Bytes written to a file that the machine created are gathered and reach the
// host file in large pieces: a host file system builds, flushes and later
// frees its cache of a new file at a fraction of the cost when the file comes
// in large aligned writes rather than in the pieces of at most 64 KB that DOS
// writes move. They reach it before the machine's next call on that file of
// any other kind, through any handle, before its next call that names a path,
// and whenever this much has gathered. When they cannot be written (a full
// disk), the file's next call answers with the error.
constexpr size_t gather_size = size_t(1) << 20;

bool lock_marker(int fd, off_t marker) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = marker;
    lock.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    return errno != EAGAIN && errno != EACCES;  // a file system without locks shares freely
}

// Whether an open file other than `fd`'s holds a marker in [first, first + length).
bool marker_held_elsewhere(int fd, off_t first, off_t length = 1) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = first;
    lock.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

bool reads(dos::Access access) { return access != dos::Access::write; }
bool writes(dos::Access access) { return access != dos::Access::read; }
bool denies_read(dos::Share share) {
    return share == dos::Share::deny_all || share == dos::Share::deny_read;
}
bool denies_write(dos::Share share) {
    return share == dos::Share::deny_all || share == dos::Share::deny_write;
}

uint16_t error_of(int error) {
    switch (error) {
    case ENOENT: return dos::dos_file_not_found;
    case ENOTDIR: return dos::dos_path_not_found;
    case EMFILE:
    case ENFILE: return dos::dos_too_many_open_files;
    case ENOSPC:
    case EDQUOT: return dos::dos_disk_full;
    case EEXIST: return dos::dos_file_exists;
    default: return dos::dos_access_denied;
    }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// The entry of `folder` named `name` regardless of case: the exact name when
// it exists, else the first match in name order.
std::optional<std::string> find_entry(const std::string& folder, const std::string& name) {
    struct stat st {};
    if (::lstat((folder + "/" + name).c_str(), &st) == 0) return name;
    std::error_code ec;
    std::optional<std::string> best;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string candidate = entry.path().filename().string();
        if (same_name(candidate, name) && (!best || candidate < *best)) best = candidate;
    }
    return best;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr mode_t any_write_bit = S_IWUSR | S_IWGRP | S_IWOTH;

// A file without any write permission bit is a DOS read-only file: not
// opened for writing, truncated or replaced, whoever runs the machine.
bool read_only(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           ((st.st_mode & any_write_bit) == 0 || ::access(path.c_str(), W_OK) != 0);
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names at the end of its symbolic links (which need not
// exist yet); the path itself when it is no link.
std::string link_target(std::string path) {
    constexpr int most_links = 40;  // as the kernel's own limit
    for (int i = 0; i < most_links; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(size_t(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return path;
        target.resize(size_t(n));
        path = target.starts_with('/') ? target : folder_of(path) + "/" + target;
    }
    return path;
}

bool is_link(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A symbolic link (or a chain of them) to a file that is not there.
bool dangling_link(const std::string& path) {
    struct stat st {};
    return is_link(path) && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Whether the open file has hard links besides the name it was opened by.
bool other_names(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

bool copy_file(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[8192];
    while (ok) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += w > 0 ? w : 0;
        }
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0) ::close(out);
    ::close(in);
    if (!ok) ::unlink(to.c_str());
    return ok;
}

// Moves `from` into `folder` under its own name, copying it across file systems.
bool move_into(const std::string& from, const std::string& folder, std::string& moved) {
    moved = folder + "/" + name_of(from);
    if (::rename(from.c_str(), moved.c_str()) == 0) return true;
    if (errno != EXDEV || !copy_file(from, moved)) return false;
    ::unlink(from.c_str());
    return true;
}

// The replaced file's permission bits and, where this process may, its owner.
void take_mode_and_owner(const std::string& path, const struct stat& old) {
    ::chmod(path.c_str(), old.st_mode & 07777);
    if (::chown(path.c_str(), old.st_uid, old.st_gid) != 0) {
        (void)!::chown(path.c_str(), uid_t(-1), old.st_gid);
    }
}

bool lock_region(int fd, short type, uint32_t offset, uint32_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether `fd` still reads the file that `path` names.
bool still_named(int fd, const std::string& path) {
    struct stat open_file {
    }, named{};
    return ::fstat(fd, &open_file) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

struct DosFileSystem::State {
    std::map<char, std::string> drives;
    char current_drive = 'C';

    struct OpenFile {
        int fd = -1;
        dos::Access access = dos::Access::read;
        std::string host_path;
        bool gathers = false;  // made by create, so written from its start
        std::vector<uint8_t> gathered;
        uint16_t gathered_error = dos::dos_ok;
        dev_t device = 0;  // the host file, which other handles may share
        ino_t inode = 0;

        bool same_file(const OpenFile& other) const {
            return device == other.device && inode == other.inode;
        }
    };
    std::array<OpenFile, handles_per_machine> files{};

    struct Resolved {
        uint16_t error = dos::dos_ok;  // dos_path_not_found when a folder on the way is missing
        std::string host_path;
        bool exists = false;
    };

    Resolved resolve(const char* dos_path) const {
        Resolved r;
        std::string path = dos_path != nullptr ? dos_path : "";
        char drive = current_drive;
        if (path.size() >= 2 && path[1] == ':') {
            drive = upper(path[0]);
            path.erase(0, 2);
        }
        const auto root = drives.find(drive);
        if (root == drives.end()) {
            r.error = dos::dos_path_not_found;
            return r;
        }
        std::vector<std::string> parts;
        std::string part;
        for (size_t i = 0; i <= path.size(); ++i) {
            const char c = i < path.size() ? path[i] : '\\';
            if (c != '\\' && c != '/') {
                part += c;
                continue;
            }
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();  // never above the drive's root
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        }
        for (const std::string& p : parts)
            if (p.find_first_of("*?:<>|\"") != std::string::npos) {
                r.error = dos::dos_path_not_found;
                return r;
            }
        std::string folder = root->second;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            const auto entry = find_entry(folder, parts[i]);
            if (!entry || !is_directory(folder + "/" + *entry)) {
                r.error = dos::dos_path_not_found;
                return r;
            }
            folder += "/" + *entry;
        }
        if (parts.empty()) {
            r.host_path = folder;
            r.exists = true;
            return r;
        }
        const auto entry = find_entry(folder, parts.back());
        r.exists = entry.has_value();
        r.host_path = folder + "/" + (entry ? *entry : parts.back());
        return r;
    }

    OpenFile* file(dos::Handle handle) {
        const int index = handle - first_file_handle;
        if (index < 0 || index >= handles_per_machine || files[size_t(index)].fd < 0)
            return nullptr;
        return &files[size_t(index)];
    }

    static void send_gathered(OpenFile& f) {
        for (size_t sent = 0; sent < f.gathered.size();) {
            const ssize_t n = ::write(f.fd, f.gathered.data() + sent, f.gathered.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                f.gathered_error = error_of(n < 0 ? errno : ENOSPC);
                break;
            }
            sent += size_t(n);
        }
        f.gathered.clear();
    }

    // Every file's gathered bytes go to the host.
    void send_all_gathered() {
        for (OpenFile& f : files)
            if (!f.gathered.empty()) send_gathered(f);
    }

    // The bytes gathered for `file`'s host file, through any handle but
    // `keep`, go to the host.
    void send_gathered_for(const OpenFile& file, const OpenFile* keep = nullptr) {
        for (OpenFile& f : files)
            if (&f != keep && !f.gathered.empty() && f.same_file(file)) send_gathered(f);
    }

    // The error of gathered bytes that did not reach the file, told once.
    static uint16_t take_gathered_error(OpenFile& f) {
        const uint16_t error = f.gathered_error;
        f.gathered_error = dos::dos_ok;
        return error;
    }

    // The handle's file in `f`, with every byte gathered for it on the host:
    // dos_invalid_handle for a handle not open, else the error that its
    // gathered bytes left.
    uint16_t settle(dos::Handle handle, OpenFile*& f) {
        f = file(handle);
        if (f == nullptr) return dos::dos_invalid_handle;
        send_gathered_for(*f);
        return take_gathered_error(*f);
    }

    static uint16_t gather(OpenFile& f, const void* buffer, uint16_t count, uint16_t& done) {
        if (f.gathered.capacity() == 0) f.gathered.reserve(gather_size);
        // Whole pieces go, so that each starts where the one before ended
        // on a boundary of the piece size.
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        for (size_t left = count; left > 0;) {
            const size_t taken = std::min(left, gather_size - f.gathered.size());
            f.gathered.insert(f.gathered.end(), bytes, bytes + taken);
            bytes += taken;
            left -= taken;
            if (f.gathered.size() < gather_size) break;
            send_gathered(f);
            if (const uint16_t error = take_gathered_error(f); error != dos::dos_ok) return error;
        }
        done = count;
        return dos::dos_ok;
    }

    // Takes this open's markers and checks them against the other opens.
    static bool share(int fd, dos::Access access, dos::Share share) {
        using namespace share_marker;
        if ((reads(access) && !lock_marker(fd, reading)) ||
            (writes(access) && !lock_marker(fd, writing)) ||
            (denies_read(share) && !lock_marker(fd, denying_read)) ||
            (denies_write(share) && !lock_marker(fd, denying_write)))
            return false;
        return !((reads(access) && marker_held_elsewhere(fd, denying_read)) ||
                 (writes(access) && marker_held_elsewhere(fd, denying_write)) ||
                 (denies_read(share) && marker_held_elsewhere(fd, reading)) ||
                 (denies_write(share) && marker_held_elsewhere(fd, writing)));
    }

    enum class Creating {
        no,
        or_truncate,
        only_new
    };

    uint16_t open_host(const char* path, dos::Access access, dos::Share share_mode,
                       Creating creating, dos::Handle& handle) {
        handle = dos::no_handle;
        send_all_gathered();
        size_t slot = 0;
        while (slot < files.size() && files[slot].fd >= 0) ++slot;
        if (slot == files.size()) return dos::dos_too_many_open_files;
        const Resolved r = resolve(path);
        if (r.error != dos::dos_ok) return r.error;
        const bool create = creating != Creating::no;
        if (!r.exists && !create) return dos::dos_file_not_found;
        // A link to a file not there yet is made through; anything else
        // that stands in the name exists.
        std::string opened_path = r.host_path;
        if (r.exists && creating == Creating::only_new) {
            if (!dangling_link(r.host_path)) return dos::dos_file_exists;
            opened_path = link_target(r.host_path);
        }
        if (r.exists && is_directory(r.host_path)) return dos::dos_access_denied;
        if (r.exists && writes(access) && read_only(r.host_path)) return dos::dos_access_denied;
        // The host file is opened readable wherever it can be, so that the
        // sharing markers can be locked; DOS access is checked per call.
        int flags = O_CLOEXEC | (create ? O_CREAT : 0) |
                    (creating == Creating::only_new ? O_EXCL : 0) |
                    (creating == Creating::or_truncate ? O_NOFOLLOW : 0);
        int fd = -1;
        if (writes(access)) {
            fd = ::open(opened_path.c_str(), flags | O_RDWR, 0666);
            if (fd < 0 && errno == EACCES && !create)
                fd = ::open(opened_path.c_str(), flags | O_WRONLY, 0666);
        } else {
            fd = ::open(opened_path.c_str(), flags | O_RDONLY);
        }
        if (fd < 0) return error_of(errno);
        if (creating == Creating::or_truncate && other_names(fd)) {
            ::close(fd);
            return dos::dos_access_denied;
        }
        if (!share(fd, access, share_mode)) {
            ::close(fd);
            return dos::dos_sharing_violation;
        }
        if (creating == Creating::or_truncate && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            return error_of(error);
        }
        struct stat st {};
        ::fstat(fd, &st);
        files[slot] = {fd, access, r.host_path, create, {}, dos::dos_ok, st.st_dev, st.st_ino};
        handle = dos::Handle(first_file_handle + int(slot));
        return dos::dos_ok;
    }
};

DosFileSystem::DosFileSystem() : state_(std::make_unique<State>()) {}

DosFileSystem::~DosFileSystem() { close_all(); }

void DosFileSystem::map_drive(char letter, const std::string& host_folder) {
    std::string folder = host_folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    state_->drives[upper(letter)] = folder;
}

void DosFileSystem::set_current_drive(char letter) { state_->current_drive = upper(letter); }

std::string DosFileSystem::resolve(const char* dos_path) const {
    const State::Resolved r = state_->resolve(dos_path);
    return r.error == dos::dos_ok ? r.host_path : std::string();
}

uint16_t DosFileSystem::open(const char* path, dos::Access access, dos::Share share,
                             dos::Handle& handle) {
    if (uint8_t(access) > uint8_t(dos::Access::read_write) ||
        uint8_t(share) > uint8_t(dos::Share::deny_none)) {
        handle = dos::no_handle;
        return dos::dos_invalid_access;
    }
    return state_->open_host(path, access, share, State::Creating::no, handle);
}

uint16_t DosFileSystem::create(const char* path, dos::Handle& handle) {
    return state_->open_host(path,
                             dos::Access::read_write,
                             dos::Share::compatibility,
                             State::Creating::or_truncate,
                             handle);
}

uint16_t DosFileSystem::create_new(const char* path, dos::Handle& handle) {
    return state_->open_host(path,
                             dos::Access::read_write,
                             dos::Share::compatibility,
                             State::Creating::only_new,
                             handle);
}

uint16_t DosFileSystem::read(dos::Handle handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    State::OpenFile* f = nullptr;
    if (const uint16_t error = state_->settle(handle, f); error != dos::dos_ok) return error;
    if (!reads(f->access)) return dos::dos_access_denied;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(f->fd, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done != 0 ? uint16_t(dos::dos_ok) : error_of(errno);
        if (n == 0) break;
        done = uint16_t(done + n);
    }
    return dos::dos_ok;
}

uint16_t DosFileSystem::write(dos::Handle handle, const void* buffer, uint16_t count,
                              uint16_t& done) {
    done = 0;
    State::OpenFile* f = state_->file(handle);
    if (f == nullptr) return dos::dos_invalid_handle;
    if (!writes(f->access)) return dos::dos_access_denied;
    // A write of bytes to a file being made waits with those before it; one
    // of no bytes cuts the file where it stands, so all of them go first.
    const bool gathering = f->gathers && count > 0;
    state_->send_gathered_for(*f, gathering ? f : nullptr);
    if (const uint16_t error = State::take_gathered_error(*f); error != dos::dos_ok) return error;
    if (gathering) return State::gather(*f, buffer, count, done);
    if (count == 0) {
        // A write of no bytes sets the file's length to the current position.
        const off_t position = ::lseek(f->fd, 0, SEEK_CUR);
        if (position < 0 || ::ftruncate(f->fd, position) != 0) return error_of(errno);
        return dos::dos_ok;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(f->fd, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return error_of(n < 0 ? errno : ENOSPC);
        done = uint16_t(done + n);
    }
    return dos::dos_ok;
}

uint16_t DosFileSystem::seek(dos::Handle handle, int32_t offset, dos::SeekFrom from,
                             uint32_t& position) {
    State::OpenFile* f = nullptr;
    if (const uint16_t error = state_->settle(handle, f); error != dos::dos_ok) return error;
    int whence = SEEK_SET;
    switch (from) {
    case dos::SeekFrom::start: whence = SEEK_SET; break;
    case dos::SeekFrom::current: whence = SEEK_CUR; break;
    case dos::SeekFrom::end: whence = SEEK_END; break;
    default: return dos::dos_invalid_function;
    }
    const off_t result = ::lseek(f->fd, off_t(offset), whence);
    if (result < 0 || result > off_t(UINT32_MAX)) return dos::dos_invalid_function;
    position = uint32_t(result);
    return dos::dos_ok;
}

uint16_t DosFileSystem::commit(dos::Handle handle) {
    State::OpenFile* f = nullptr;
    if (const uint16_t error = state_->settle(handle, f); error != dos::dos_ok) return error;
    if (::fsync(f->fd) != 0 && errno != EINVAL) return error_of(errno);
    return dos::dos_ok;
}

uint16_t DosFileSystem::close(dos::Handle handle) {
    State::OpenFile* f = nullptr;
    const uint16_t error = state_->settle(handle, f);
    if (f == nullptr) return error;
    ::close(f->fd);
    *f = {};
    return error;
}

uint16_t DosFileSystem::remove(const char* path) {
    state_->send_all_gathered();
    const State::Resolved r = state_->resolve(path);
    if (r.error != dos::dos_ok) return r.error;
    if (!r.exists) return dos::dos_file_not_found;
    if (is_directory(r.host_path)) return dos::dos_access_denied;
    // An open file is not deleted from under its holder.
    const int fd = ::open(r.host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool held = marker_held_elsewhere(fd, share_marker::base, share_marker::count);
        ::close(fd);
        if (held) return dos::dos_access_denied;
    }
    if (::unlink(r.host_path.c_str()) != 0) return error_of(errno);
    return dos::dos_ok;
}

uint16_t DosFileSystem::rename(const char* from, const char* to) {
    state_->send_all_gathered();
    const State::Resolved source = state_->resolve(from);
    if (source.error != dos::dos_ok) return source.error;
    if (!source.exists) return dos::dos_file_not_found;
    if (is_link(source.host_path)) return dos::dos_access_denied;
    const State::Resolved target = state_->resolve(to);
    if (target.error != dos::dos_ok) return target.error;
    const std::string replaced = link_target(target.host_path);
    if (is_directory(replaced) || read_only(replaced)) return dos::dos_access_denied;
    // The new version is moved beside the file it replaces, so that the
    // rename over it is one step on one file system.
    std::string moved = source.host_path;
    if (folder_of(moved) != folder_of(replaced) &&
        !move_into(source.host_path, folder_of(replaced), moved))
        return error_of(errno);
    struct stat old {};
    if (::stat(replaced.c_str(), &old) == 0) take_mode_and_owner(moved, old);
    if (::rename(moved.c_str(), replaced.c_str()) != 0) return error_of(errno);
    return dos::dos_ok;
}

uint16_t DosFileSystem::lock(dos::Handle handle, uint32_t offset, uint32_t length) {
    State::OpenFile* f = nullptr;
    if (const uint16_t error = state_->settle(handle, f); error != dos::dos_ok) return error;
    if (!writes(f->access)) return dos::dos_access_denied;
    if (!lock_region(f->fd, F_WRLCK, offset, length)) {
        return errno == EAGAIN || errno == EACCES ? uint16_t(dos::dos_lock_violation)
                                                  : error_of(errno);
    }
    if (!still_named(f->fd, f->host_path)) {
        lock_region(f->fd, F_UNLCK, offset, length);
        return dos::dos_lock_violation;
    }
    return dos::dos_ok;
}

uint16_t DosFileSystem::unlock(dos::Handle handle, uint32_t offset, uint32_t length) {
    State::OpenFile* f = nullptr;
    if (const uint16_t error = state_->settle(handle, f); error != dos::dos_ok) return error;
    if (!lock_region(f->fd, F_UNLCK, offset, length)) return error_of(errno);
    return dos::dos_ok;
}

uint16_t DosFileSystem::file_version(dos::Handle handle, dos::FileVersion& version) {
    State::OpenFile* f = nullptr;
    if (const uint16_t error = state_->settle(handle, f); error != dos::dos_ok) return error;
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return error_of(errno);
    version = {uint64_t(st.st_dev),
               uint64_t(st.st_ino),
               uint64_t(st.st_size),
               int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    return dos::dos_ok;
}

void DosFileSystem::close_all() {
    state_->send_all_gathered();
    for (State::OpenFile& f : state_->files) {
        if (f.fd >= 0) ::close(f.fd);
        f = {};
    }
}

}  // namespace pc
