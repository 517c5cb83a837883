#pragma once
// The bodies of the parser fuzz targets: each takes one parser of outside input on its own, with
// no connection, port or recovery around it, so that a run costs microseconds. Like the session
// bodies (drivers.hpp) they are compiled by the normal build too, which replays every saved input
// through them; what a run finds wrong comes back as findings.

#include <cstdint>
#include <span>

#include "fuzz/drivers.hpp"

namespace varno_fuzz {

// The bytes as the byte link hands them over, read as a reply frame; then the frame checked
// against the simulator's own decoder in both directions and both checksum coverages.
Findings run_reply_frame(std::span<const std::uint8_t> input);

// Byte 0 picks a reply payload decoder (version, option values, flash data, digital I/O and
// contact modes, set-point tables); the rest is the reply.
Findings run_reply_payloads(std::span<const std::uint8_t> input);

// Byte 0 picks a kind of command-line text (offset, length, chunk sizes, pin, on/off value,
// setting value, set-point list, setting name); the rest is the text. What is accepted must come
// back unchanged through the wire bytes and the display.
Findings run_setting_text(std::span<const std::uint8_t> input);

// The LOG filter text, then a NUL, a record's target, a NUL and its message.
Findings run_log_filter(std::span<const std::uint8_t> input);

// A client's bytes to the simulated MCU, byte 0 setting the run up (see sim_requests.cpp).
Findings run_sim_requests(std::span<const std::uint8_t> input);

}  // namespace varno_fuzz
