/*
 * Gives each new DeviceState its default key, taken from the protocol's constant.
 */
#include "sim/device_state.hpp"

#include "protocol/message_factory.hpp"

namespace varno_sim {

std::array<std::uint8_t, 4> build_api_key() { return varno_protocol::API_KEY; }

}  // namespace varno_sim
