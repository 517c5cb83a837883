// Reading a range of the MCU's flash back, chunk by chunk.

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "connection/connection.hpp"
#include "protocol/message_factory.hpp"
#include "support/log.hpp"
#include "support/narrowing.hpp"

namespace varno_actions::connection {

using varno_protocol::Kinds;
using varno_protocol::kMaxReadChunk;
using varno_protocol::Message;
using varno_protocol::MessageFactory;

using varno_support::fail;
using varno_support::log::kConnectionTarget;
using varno_support::wrap;

namespace {
// Room reserved up front, capped: a mistaken request for gigabytes must not cost them before
// the MCU has even answered (its flash is far smaller, and it refuses a range outside it).
constexpr std::size_t kMaxUpFrontReserve = std::size_t{16} << 20;
}  // namespace

Result<std::vector<std::uint8_t>> Connection::read_flash(std::uint32_t offset, std::size_t length,
                                                         std::size_t chunk_size,
                                                         const ProgressCallback& progress,
                                                         ReplyLength reply_length) {
  if (chunk_size == 0) return fail(kZeroChunkText);
  // Positions are 32-bit on the wire; a range past the top would wrap round to address 0 and
  // return bytes that are not the ones asked for.
  if (length > kAddressSpace) {
    return fail(fmt::format("Cannot read {} bytes: the 32-bit address space holds at most {}",
                            length, kAddressSpace));
  }
  if (std::uint64_t{offset} + length > kAddressSpace) {
    return fail(fmt::format(
        "Reading {} bytes at offset {:08x} would run past the end of the 32-bit address space",
        length, offset));
  }

  VARNO_INFO(kConnectionTarget, "Reading {} bytes at address {:08x}", length, offset);
  std::vector<std::uint8_t> result;
  if (length == 0) return result;
  announce_estimate(fmt::format("Reading {} bytes", length),
                    read_flash_exchanges(length, chunk_size), exchange_time());
  result.reserve(std::min(length, kMaxUpFrontReserve));
  if (progress) progress(Progress{FlashPhase::Reading, 0, length});

  // Every count but the last is the chunk size; stepping by the count cannot overflow.
  for (std::size_t position = 0, count = 0; position < length; position += count) {
    count = std::min(chunk_size, length - position);
    VARNO_DEBUG(kConnectionTarget, "Reading {} bytes at address {:08x}", count, position);
    if (count > kMaxReadChunk) {
      return wrap(varno_support::Error(varno_support::kNarrowingText),
                  "Reading flash");
    }
    Result<Message> reply = issue_command(
        MessageFactory::flash_read(deprecated_crc_, static_cast<std::uint32_t>(offset + position),
                                   static_cast<std::uint8_t>(count)));
    if (!reply) return wrap(std::move(reply).error(), "Reading flash");
    if (reply->kind() != Kinds::FlashRead) return fail("Incorrect response kind from MCU");
    const std::vector<std::uint8_t>& payload = reply->payload();
    if (reply_length == ReplyLength::Exact && payload.size() != count) {
      return fail(fmt::format("MCU returned {} bytes for the {} asked for at address {:08x}",
                              payload.size(), count,
                              static_cast<std::uint32_t>(offset + position)));
    }
    // Otherwise a reply is kept as it came, and the caller sees a total that differs.
    result.insert(result.end(), payload.begin(), payload.end());
    if (progress) progress(Progress{FlashPhase::Reading, std::min(result.size(), length), length});
  }
  return result;
}

}  // namespace varno_actions::connection
