// The drain of the transmitter: waits that watch the carrier and CTS.
#pragma once

#include <cstdint>

// 55-millisecond steps of one stall period of serial_wait_sent.
constexpr unsigned drain_step_ms = 55;
constexpr uint16_t stall_periods_allowed = 5;

// serial_wait_sent for the UART driver: the queue and the transmitter
// drained, tx_stalled = 1 when five stall periods passed first.
void uart_wait_sent();
