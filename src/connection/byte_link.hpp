#pragma once
// The receiving half of the byte link as the exchange uses it: `recv_raw` under `retry`, with a
// refusal that outlasts the attempts reported as "Too many unexpected bytes" and every failure
// under "Receiving byte". `Connection::recv` is this with the check off; the start-of-frame wait
// is this with the check on.

#include <cstdint>

#include "connection/connection.hpp"

namespace varno_actions::connection {

// A port error as the link passes it up: its text, or the interruption when a stop was requested.
varno_support::Error error_from_io(IoError error);

Result<std::uint8_t> receive_with_retry(Connection& connection, bool check, std::uint8_t expected,
                                        unsigned attempts);

}  // namespace varno_actions::connection
