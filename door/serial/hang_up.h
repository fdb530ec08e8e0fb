// The hang-up after a lost carrier, and modem commands sent past the queue.
#pragma once

constexpr const char* hang_up_command = "ATH1\r";
constexpr unsigned hang_up_dtr_low_ms = 2000;
constexpr unsigned hang_up_settle_ms = 1000;
constexpr unsigned command_drain_steps = 5;
