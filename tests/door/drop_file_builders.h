// Drop files as a BBS writes them, built byte by byte for the lifecycle tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace drop_files {

// Each line followed by CR LF.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A DOOR.SYS of 52 lines (or its first 31) for JOHN Q PUBLIC on COM1 at
// 19200, with `changes` put over lines by number.
inline std::vector<std::string> door_sys_lines(int count = 52,
                                               const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = {
        "COM1:",
        "19200",
        "8",
        "1",
        "38400",
        "Y",
        "N",
        "Y",
        "N",
        "JOHN Q PUBLIC",
        "SPRINGFIELD, IL",
        "555-123-4567",
        "555-765-4321",
        "SECRET",
        "100",
        "23",
        "12/21/26",
        "3600",
        "60",
        "GR",
        "24",
        "N",
        "",
        "",
        "12/31/99",
        "42",
        "Y",
        "0",
        "0",
        "0",
        "9999",
        // The longer form's extra lines.
        "12/22/26",
        "C:\\PCB\\",
        "C:\\PCB\\",
        "SYSOP",
        "SYSOP",
        "02:30",
        "Y",
        "Y",
        "Y",
        "14",
        "15",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
        "",
    };
    lines.resize(size_t(count));
    for (const auto& [number, text] : changes) lines[size_t(number - 1)] = text;
    return lines;
}

// A DORINFO1.DEF of 13 lines with `changes` by line number.
inline std::vector<std::string> dorinfo_lines(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = {
        "THE PEST BOARD",
        "JOE",
        "SYSOP",
        "COM2",
        "2400 BAUD,N,8,1",
        " 0",
        "JOHN",
        "PUBLIC",
        "SPRINGFIELD",
        "1",
        "50",
        "45",
        "-1",
    };
    for (const auto& [number, text] : changes) lines[size_t(number - 1)] = text;
    return lines;
}

// A CALLINFO.BBS of 38 lines with `changes` by line number.
inline std::vector<std::string> callinfo_lines(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines(38, "X");
    lines[0] = "JOHN Q PUBLIC";
    lines[1] = "4";
    lines[2] = "SPRINGFIELD";
    lines[3] = "20";
    lines[4] = "33";
    lines[5] = "COLOR";
    lines[7] = "17";
    lines[28] = "REMOTE";
    lines[29] = "COM2";
    lines[31] = "38400";
    lines[33] = "1";
    lines[36] = "3";
    for (const auto& [number, text] : changes) lines[size_t(number - 1)] = text;
    return lines;
}

// A DOOR32.SYS of its 11 lines for Mary Roe on the socket handed over as
// descriptor 3 (comm type 2), with `changes` by line number.
inline std::vector<std::string> door32_sys_lines(const std::map<int, std::string>& changes = {}) {
    std::vector<std::string> lines = {
        "2",
        "3",
        "38400",
        "Mystic BBS 1.12",
        "17",
        "Mary Roe",
        "Bugslayer",
        "30",
        "45",
        "1",
        "2",
    };
    for (const auto& [number, text] : changes) lines[size_t(number - 1)] = text;
    return lines;
}

// A PCBOARD.SYS record, blank, with fields put at their offsets.
struct PcboardRecord {
    std::string bytes;

    explicit PcboardRecord(size_t size) : bytes(size, ' ') {}
    PcboardRecord& text(size_t offset, const std::string& value) {
        bytes.replace(offset, value.size(), value);
        return *this;
    }
    PcboardRecord& byte(size_t offset, uint8_t value) {
        bytes[offset] = char(value);
        return *this;
    }
    PcboardRecord& word(size_t offset, uint16_t value) {
        bytes[offset] = char(value & 0xFF);
        bytes[offset + 1] = char(value >> 8);
        return *this;
    }
    uint16_t word_at(size_t offset) const {
        return uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8);
    }
};

// The newer layout: JOHN Q PUBLIC on COM1 at 14400, 60 minutes left, node
// 7, no event, 129 bytes.
inline PcboardRecord newer_pcboard() {
    PcboardRecord r(129);
    r.text(0, "-1").text(2, " 0").text(4, "-1").text(6, " 0");
    r.text(9, "-1").text(11, "Y").text(13, "38400").text(18, "14400");
    r.word(23, 42).text(25, "JOHN");
    r.word(54, uint16_t(-12)).text(56, "14:50").word(78, 5);
    r.text(84, "JOHN Q PUBLIC").word(109, 60).byte(111, 7);
    r.text(112, "02:30").text(117, " 0").text(119, " 0").text(125, "1");
    r.byte(128, 1);
    return r;
}

// The older layout: JOHN PUBLIC at 2400 on COM1, 3600 seconds allowed,
// logged on at 14:45, 128 bytes.
inline PcboardRecord older_pcboard() {
    PcboardRecord r(128);
    r.text(0, " 0").text(2, "-1").text(4, " 0").text(6, "-1");
    r.text(10, "2400").text(14, "JOHN PUBLIC").text(41, "JOHN").text(56, "Y");
    r.word(70, 9);
    // 3600.0 in Microsoft Binary Format: mantissa 610000h (the sign bit
    // stands for the implied 1), exponent 8Ch.
    r.byte(76, 0x00).byte(77, 0x00).byte(78, 0x61).byte(79, 0x8C);
    r.text(84, "14:45").word(119, 7).text(125, "-1");
    return r;
}

}  // namespace drop_files
