// Replacing a file through DOS without ever leaving half of it.
#include "app/safe_file.h"

#include "app/pest_record.h"
#include "door/door_state.h"

namespace {

constexpr int temp_name_size = 13;  // 8.3 and a NUL
PROGRAM_DATA constinit char temp_file_name[temp_name_size] = {};

// The node's own scratch name, so that the doors of two nodes sharing a
// folder never write the same new version, each name a DOS 8.3 one:
// "PEST" and a node of up to four characters (PEST7.$$$, PEST250.$$$,
// PEST9999.$$$); "PE_" and a node of five (PE_10000.$$$). Only the node's
// letters and digits count, so a "_" tells the two kinds apart.
constexpr int scratch_base_size = 8;
constexpr char short_node_prefix[] = "PEST";
constexpr char long_node_prefix[] = "PE_";

bool is_name_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void make_temp_file_name() {
    char node[node_number_width + 1] = {};
    int length = 0;
    for (int i = 0; i < node_number_width && door_state.node_number[i] != 0; ++i) {
        if (is_name_character(door_state.node_number[i]))
            node[length++] = door_state.node_number[i];
    }
    const bool fits = length + int(sizeof short_node_prefix) - 1 <= scratch_base_size;
    const char* prefix = fits ? short_node_prefix : long_node_prefix;
    copy_field(temp_file_name, temp_name_size, prefix);
    int n = field_length(temp_file_name, temp_name_size);
    copy_field(temp_file_name + n, temp_name_size - n, node);
    n = field_length(temp_file_name, temp_name_size);
    copy_field(temp_file_name + n, temp_name_size - n, ".$$$");
}

// The last character of the scratch names tried, in turn.
constexpr char scratch_last_characters[] = {'$', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The length of the path's folder part, separator included.
int folder_length(const char* path) {
    int folder = 0;
    for (int i = 0; path[i] != '\0'; ++i) {
        if (is_separator(path[i])) {
            folder = i + 1;
        }
    }
    return folder;
}

int text_length(const char* text) {
    int n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

}  // namespace

bool SafeFile::create_scratch(char last) {
    temp_path_[temp_last_] = last;
    if (dos::create(temp_path_, handle_) == dos::dos_ok) {
        return true;
    }
    // A read-only leftover cannot be truncated, but it can be removed.
    return dos::remove(temp_path_) == dos::dos_ok &&
           dos::create(temp_path_, handle_) == dos::dos_ok;
}

bool SafeFile::begin(const char* path) {
    make_temp_file_name();
    int length = text_length(path);
    int folder = folder_length(path);
    if (length == folder || length >= safe_path_size ||
        folder + text_length(temp_file_name) >= safe_path_size) {
        return false;
    }
    copy_field(path_, safe_path_size, path);
    copy_field(temp_path_, folder + 1, path);
    copy_field(temp_path_ + folder, safe_path_size - folder, temp_file_name);
    temp_last_ = text_length(temp_path_) - 1;
    for (char last : scratch_last_characters) {
        if (create_scratch(last)) {
            return true;
        }
    }
    return false;
}

bool SafeFile::write(const void* data, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
        uint16_t chunk = count > dos::largest_transfer ? dos::largest_transfer : uint16_t(count);
        uint16_t done = 0;
        if (dos::write(handle_, bytes, chunk, done) != dos::dos_ok || done != chunk) {
            return false;
        }
        bytes += chunk;
        count -= chunk;
    }
    return true;
}

bool SafeFile::finish(bool ok, dos::FileVersion* version) {
    ok = ok && dos::commit(handle_) == dos::dos_ok;
    if (ok && version != nullptr) {
        ok = dos::file_version(handle_, *version) == dos::dos_ok;
    }
    ok = dos::close(handle_) == dos::dos_ok && ok;
    handle_ = dos::no_handle;
    ok = ok && dos::rename(temp_path_, path_) == dos::dos_ok;
    if (!ok) {
        dos::remove(temp_path_);
    }
    return ok;
}
