// The built pestlist as a sysop runs it from a shell: its output, its messages, its exit code.
#pragma once

#include <string>

namespace e2e {

struct ListRun {
    int code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// `arguments` as a shell reads them, run in `folder` with `input` on
// standard input, in `locale`.
ListRun run_pestlist(const std::string& folder, const std::string& arguments,
                     const std::string& input = "", const std::string& locale = "C.UTF-8");

// A pest.dat record of 426 bytes, zero past each text: "N/A" in the alias,
// home phone and download number, SYSOP as its owner, entered 03/05/92.
std::string list_record(const std::string& first, const std::string& last,
                        const std::string& data_phone, const std::string& bbs_id = "N/A",
                        const std::string& comment = "");

}  // namespace e2e
