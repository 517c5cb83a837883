#pragma once
// The two auto-dimming tables of six set-points, read and written whole.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "connection/connection.hpp"
#include "support/error.hpp"

namespace varno_actions {

inline constexpr std::size_t kSetpointCount = 6;
using Setpoints = std::array<std::uint8_t, kSetpointCount>;

enum class SetpointTable : std::uint8_t { Brightness, Equidistant };

// "brightness-setpoint" or "equidistant-setpoint"; nothing for any other word.
std::optional<SetpointTable> setpoint_table_from_word(std::string_view word);

// The six values of the device's table as one line: "0 20 40 60 80 100", shown unchecked.
varno_support::Result<std::string> read_setpoints(SetpointTable table,
                                                  connection::Connection& connection);

// Checks the values given after the first word (count, then all six read, then range 0 to 100,
// then non-decreasing order) without touching the device.
varno_support::Result<Setpoints> parse_setpoints(std::span<const std::string> words);

// Checks the values, then writes the table. Nothing is sent unless all checks pass.
varno_support::Status write_setpoints(SetpointTable table, std::span<const std::string> words,
                                      connection::Connection& connection);

// Writes a table whose values were checked already.
varno_support::Status write_setpoints(SetpointTable table, const Setpoints& values,
                                      connection::Connection& connection);

}  // namespace varno_actions
