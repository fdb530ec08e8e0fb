// How the door reaches the caller: local mode, a FOSSIL port or a UART by PORT:AAAA:X.
#include "door/lifecycle/port_argument.h"

#include <cstdint>

#include "door/door_state.h"
#include "door/lifecycle/drop_file_text.h"
#include "door/serial/serial.h"

namespace {

constexpr size_t spec_copy_width = 15;
constexpr size_t colon_scan_width = 12;
constexpr size_t base_field_start = 5;  // after "PORT:"
constexpr size_t base_digits = 4;
constexpr size_t irq_digits = 2;
constexpr int irq_count = 8;  // the master interrupt controller's lines
constexpr char spec_head[] = "PORT:";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool contains_port(const char* text) {
    for (size_t i = 0; text[i] != 0; ++i)
        if (text[i] == 'P' && text[i + 1] == 'O' && text[i + 2] == 'R' && text[i + 3] == 'T')
            return true;
    return false;
}

int refuse() {
    door_state.local_mode = 1;
    return 7;
}

}  // namespace

bool is_local_call() {
    size_t n = bounded_length(door_state.connect_speed, sizeof door_state.connect_speed - 1);
    for (size_t i = 0; i < n; ++i)
        if (door_state.connect_speed[i] == 'L') return true;
    return false;
}

namespace {

// The part of an argument that is looked at, upper-cased.
void spec_copy(char (&spec)[spec_copy_width + 1], const char* argument) {
    copy_text(spec, sizeof spec, argument, spec_copy_width);
    for (char* c = spec; *c != 0; ++c)
        if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}

}  // namespace

bool names_a_port(const char* argument) {
    char spec[spec_copy_width + 1] = {};
    spec_copy(spec, argument);
    return contains_port(spec);
}

// Besides a wrong number of colons and an IRQ of 8 or more, a text that does
// not begin with "PORT:", a base that is empty or not hexadecimal, an IRQ
// field without a digit and a FOSSIL port digit that is not 1-9 are refused:
// each would otherwise drive a port nobody named.
int parse_port_spec(const char* argument) {
    char spec[spec_copy_width + 1] = {};
    spec_copy(spec, argument);
    if (!contains_port(spec)) return 0;

    size_t colons = 0, second_colon = 0;
    for (size_t i = 0; i < colon_scan_width && spec[i] != 0; ++i) {
        if (spec[i] != ':') continue;
        if (++colons == 2) second_colon = i;
    }
    if (colons != 2) return refuse();
    for (size_t i = 0; spec_head[i] != 0; ++i)
        if (spec[i] != spec_head[i]) return refuse();

    const char* base_field = spec + base_field_start;
    size_t base_length = second_colon - base_field_start;
    if (base_length > base_digits) base_length = base_digits;
    const char* irq_field = spec + second_colon + 1;
    if (base_length == 0) return refuse();

    if (base_field[0] == 'F') {
        char digit = irq_field[0];
        if (digit < '1' || digit > '9') return refuse();
        if (serial_use_fossil(uint16_t(digit - '0')) != 0) {
            door_state.local_mode = 1;
            return 8;
        }
        return 0;
    }

    uint16_t base = 0;
    for (size_t i = 0; i < base_length; ++i) {
        char c = base_field[i];
        if (!is_hex_digit(c)) return refuse();
        base = uint16_t(base << 4 | (c > '9' ? c - 55 : c - 48));
    }
    if (irq_field[0] < '0' || irq_field[0] > '9') return refuse();
    int irq = read_number(irq_field, irq_digits);
    if (irq >= irq_count) return refuse();

    serial_use_uart(base, uint8_t(irq));
    door_state.local_mode = 0;
    return 0;
}
