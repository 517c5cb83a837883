#pragma once
// What the link and exchange tests share: a connection over a scripted port that has already
// been through recovery, a capture of the log lines written meanwhile, and the link's bytes.

#include "common/device_script.hpp"
#include "common/log_capture.hpp"
#include "common/scripted_port.hpp"
#include "connection/connection.hpp"

namespace varno_test {

using varno_protocol::ACK;
using varno_actions::connection::Connection;
using varno_protocol::NACK;
using varno_protocol::SOF;

}  // namespace varno_test
