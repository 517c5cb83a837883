#pragma once
// The link's own helpers, shared by its byte link, exchange and cut-request files.

#include "connection/link.hpp"
#include "connection/retry.hpp"
#include "support/error.hpp"

namespace varno_actions::connection {

// A port error as the link passes it up: its text, or the interruption when a stop was requested.
varno_support::Error error_from_io(IoError error);

}  // namespace varno_actions::connection
