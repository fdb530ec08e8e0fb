// pestcfg: the sysop's tool that creates, shows and changes the door's 205-byte configuration record.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "app/door_config.h"
#include "app/title_screens.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

const char* const usage_text =
    "usage: pestcfg FILE create [FIELD=VALUE ...]\n"
    "       pestcfg FILE set FIELD=VALUE ...\n"
    "       pestcfg FILE show\n"
    "       pestcfg --help | -h | --version\n"
    "A FIELD given without =VALUE is read as one line from standard input\n"
    "(so the password need not stand on the command line; typed at a\n"
    "terminal, it is not shown). create refuses a FILE that exists.\n"
    "Fields:\n";

void print_usage(std::ostream& out) {
    out << usage_text;
    for (const DoorConfigField& field : door_config_fields) {
        out << "  " << field.name << " (at most " << field.width - 1 << " characters)\n";
    }
}

void print_usage() { print_usage(std::cerr); }

const DoorConfigField* find_field(const std::string& name) {
    for (const DoorConfigField& field : door_config_fields) {
        if (name == field.name) {
            return &field;
        }
    }
    return nullptr;
}

// The field's text: up to its NUL, at most its width less one.
std::string field_value(const unsigned char* record, const DoorConfigField& field) {
    const char* text = reinterpret_cast<const char*>(record + field.offset);
    return std::string(text, strnlen(text, size_t(field.width - 1)));
}

// A missing file is an error; a short one reads as empty fields past its end.
bool read_record(const std::string& path, unsigned char* record) {
    std::memset(record, 0, door_config_size);
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::cerr << "pestcfg: cannot open " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    size_t got = 0;
    while (got < size_t(door_config_size)) {
        ssize_t n = ::read(fd, record + got, door_config_size - got);
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    return true;
}

// The file that a change replaces: a symbolic link's target, so that the
// link stays.
std::string file_behind(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The old file's owner (where this user may set it) and permission bits on
// the new one, so that a board that reads it as its own user still can.
void keep_mode_and_owner(int fd, const std::string& old_path) {
    struct stat old = {};
    if (::stat(old_path.c_str(), &old) != 0) return;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not permitted: the file stays this user's.
    }
    ::fchmod(fd, old.st_mode & 07777);
}

// Written beside the old file, flushed and renamed over it. A new file is
// readable by its owner alone, as it holds the password.
bool write_record(const std::string& given_path, const unsigned char* record) {
    const std::string path = file_behind(given_path);
    std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0;
    if (ok) keep_mode_and_owner(fd, path);
    ok = ok && ::write(fd, record, door_config_size) == door_config_size;
    ok = ok && ::fsync(fd) == 0;
    if (fd >= 0) {
        ok = ::close(fd) == 0 && ok;
    }
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::cerr << "pestcfg: cannot write " << given_path << ": " << std::strerror(errno) << "\n";
        ::unlink(temporary.c_str());
    }
    return ok;
}

// One line from standard input. At a terminal the field is asked for, and the
// password is typed without echo.
std::string read_value(const DoorConfigField& field) {
    std::string value;
    if (::isatty(STDIN_FILENO) == 0) {
        std::getline(std::cin, value);
        return value;
    }
    // Echo goes off before the question is asked: switching it drops what
    // was typed ahead, so nothing typed after the question may be lost.
    termios saved{};
    bool hidden =
        std::strcmp(field.name, "edit_password") == 0 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= tcflag_t(~ECHO);
        quiet.c_lflag |= ECHONL;
        hidden = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::cerr << field.name << ": " << std::flush;
    std::getline(std::cin, value);
    if (hidden) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    return value;
}

bool set_field(unsigned char* record, const std::string& assignment) {
    size_t equals = assignment.find('=');
    std::string name = assignment.substr(0, equals);
    const DoorConfigField* field = find_field(name);
    if (field == nullptr) {
        std::cerr << "pestcfg: no field named " << name << "\n";
        return false;
    }
    std::string value;
    if (equals == std::string::npos) {
        value = read_value(*field);
    } else {
        value = assignment.substr(equals + 1);
    }
    if (value.size() > size_t(field->width - 1)) {
        std::cerr << "pestcfg: " << field->name << " holds at most " << field->width - 1
                  << " characters\n";
        return false;
    }
    std::memset(record + field->offset, 0, size_t(field->width));
    std::memcpy(record + field->offset, value.data(), value.size());
    return true;
}

// The paths without which the door cannot serve a caller.
struct NeededField {
    const char* name;
    const char* use;
};
constexpr NeededField needed_fields[] = {
    {"drop_file_path",
     "the drop file the door reads when the board names none on its command line"},
    {"bulletin_path", "where the door writes its bulletins when a caller quits"},
};

bool has_needed_fields(const unsigned char* record) {
    for (const NeededField& needed : needed_fields) {
        if (!field_value(record, *find_field(needed.name)).empty()) continue;
        std::cerr << "pestcfg: " << needed.name << " is needed (" << needed.use << "); give "
                  << needed.name << "=PATH\n";
        return false;
    }
    return true;
}

void show_record(const unsigned char* record) {
    for (const DoorConfigField& field : door_config_fields) {
        std::string value = field_value(record, field);
        if (std::strcmp(field.name, "edit_password") == 0) {
            value = value.empty() ? "(none: no password asked)" : "(set)";
        }
        std::cout << field.name << ": " << value << "\n";
    }
    std::string bulletin = field_value(record, door_config_fields[door_config_field_count - 1]);
    std::cout << "graphic bulletin: " << (bulletin.empty() ? "" : bulletin + "g") << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "-h" || first == "--help") {
        print_usage(std::cout);
        return exit_ok;
    }
    if (first == "--version") {
        std::cout << "pestcfg (The Pest List Door) " << door_version << "\n";
        return exit_ok;
    }
    if (argc < 3) {
        print_usage();
        return exit_usage;
    }
    std::string path = argv[1];
    std::string command = argv[2];
    unsigned char record[door_config_size];

    if (command == "show" && argc == 3) {
        if (!read_record(path, record)) {
            return exit_failed;
        }
        show_record(record);
        return exit_ok;
    }
    if (command == "create" || (command == "set" && argc > 3)) {
        if (command == "create") {
            if (::access(path.c_str(), F_OK) == 0) {
                std::cerr << "pestcfg: " << path
                          << " exists; change it with set, or remove it first\n";
                return exit_failed;
            }
            std::memset(record, 0, door_config_size);
        } else if (!read_record(path, record)) {
            return exit_failed;
        }
        for (int i = 3; i < argc; ++i) {
            if (!set_field(record, argv[i])) {
                return exit_failed;
            }
        }
        if (command == "create" && !has_needed_fields(record)) {
            return exit_failed;
        }
        return write_record(path, record) ? exit_ok : exit_failed;
    }
    print_usage();
    return exit_usage;
}
