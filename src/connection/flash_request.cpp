// The checks of a firmware update that need no answer from the MCU.

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "connection/connection.hpp"
#include "protocol/message_factory.hpp"
#include "support/log.hpp"
#include "support/narrowing.hpp"

namespace varno_actions::connection {

using varno_protocol::kMaxFlashWriteData;

using varno_support::fail;
using varno_support::log::kConnectionTarget;
using varno_support::wrap;

Status check_flash_request(std::size_t image_size, std::uint32_t offset, std::size_t chunk_size) {
  if (chunk_size == 0) return fail(kZeroChunkText);
  if (image_size > std::numeric_limits<std::uint32_t>::max()) {
    return fail(varno_support::kNarrowingText);
  }
  const auto length = static_cast<std::uint32_t>(image_size);
  // A write request carries at most kMaxFlashWriteData bytes of image. A larger chunk that the
  // image fills would fail at its first write, after the erase: the region would be left erased
  // for nothing. A large chunk size with a small image sends one write that fits. The refusal
  // reads exactly as that first write's failure would; the limit is said in the record before.
  if (std::min<std::size_t>(chunk_size, length) > kMaxFlashWriteData) {
    VARNO_WARN(kConnectionTarget,
               "A write request carries at most {} bytes of image; chunk size {} asked for more",
               kMaxFlashWriteData, chunk_size);
    return wrap(varno_support::Error("Payload too large for message"), "Flash write command failed");
  }
  // Past the top of the address space the tail would wrap round and overwrite address 0.
  if (std::uint64_t{offset} + length > kAddressSpace) {
    return fail(fmt::format(
        "Image of {} bytes at offset {:08x} would run past the end of the 32-bit address space",
        length, offset));
  }
  return {};
}

}  // namespace varno_actions::connection
