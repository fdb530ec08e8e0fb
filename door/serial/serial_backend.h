// The operations each way of reaching the caller serves: local mode (no
// line), the door's UART driver, or a resident FOSSIL driver. serial_open
// picks one table; every serial_* operation calls through it.
#pragma once

#include <cstdint>

// Each operation is a reference, so a table that leaves one out does not
// build.
struct SerialBackend {
    void (&open)(uint16_t port);
    void (&close)();
    void (&send_byte)(uint8_t c);
    uint16_t (&byte_waiting)();
    uint16_t (&get_byte)();
    uint16_t (&free_space)();
    uint16_t (&queued)();
    void (&discard_output)();
    // The modem status register's line bits (modem_status::cts, dsr, dcd);
    // false when there is no line to look at.
    bool (&modem_lines)(uint8_t& msr);
    uint16_t (&carrier)();
    void (&dtr_off)();
    void (&dtr_on)();
    void (&send_now)(uint8_t c);
    bool (&wait_tx_empty)();
    void (&wait_sent)();
    // The port set up afresh after another program had the PC.
    void (&resume)();
};

extern const SerialBackend local_backend;
extern const SerialBackend uart_backend;
extern const SerialBackend fossil_backend;
