// The drain of the transmitter: waits that watch the carrier and CTS.
#pragma once

#include <cstdint>

// 55-millisecond steps of one stall period of serial_wait_sent.
constexpr unsigned drain_step_ms = 55;
constexpr uint16_t stall_periods_allowed = 5;
