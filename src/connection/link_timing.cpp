/*
 * Turns a measured time per byte exchange into an estimate for a long flash or read. The two
 * counting functions add up request and reply bytes from real frame sizes, announce_estimate
 * multiplies such a count by the time of one exchange, and the text helpers format the result for
 * the log. Nothing is kept between calls.
 */
#include "connection/link_timing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "protocol/message_factory.hpp"
#include "support/log.hpp"

namespace varno_actions::connection {

using std::chrono::nanoseconds;
using varno_protocol::kHeaderSize;
using varno_protocol::kMaxFlashWriteData;
using varno_protocol::kMaxPayload;
using varno_protocol::Message;
using varno_protocol::MessageFactory;
using varno_support::log::kConnectionTarget;

namespace {

// Frame sizes of the fixed requests, taken from the builders so that they follow the frames.
std::uint64_t frame_size(const Message& message) { return message.bytes().size(); }

// The data of one FlashWrite follows the key and the address.
constexpr std::uint64_t kFlashWriteOverhead = kHeaderSize + (kMaxPayload - kMaxFlashWriteData);

}  // namespace

// Taken by value because nth_element reorders its input. The empty case returns first, since there
// would be no middle element to dereference; four times give index 2, the upper middle.
nanoseconds median_time(std::vector<nanoseconds> times) {
  if (times.empty()) return nanoseconds::zero();
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  return *middle;
}

std::uint64_t flash_exchanges(std::size_t image_size, std::size_t chunk_size) {
  if (chunk_size == 0) return 0;
  // Rounds up without adding to image_size, so it cannot overflow: 1000 bytes in chunks of 256
  // give 3 full chunks and 1 partial one.
  const std::uint64_t chunks = image_size / chunk_size + (image_size % chunk_size != 0 ? 1 : 0);
  const std::uint64_t erase = frame_size(MessageFactory::flash_erase(false, 0, 0)) + kHeaderSize;
  const std::uint64_t reset = frame_size(MessageFactory::request_update(false)) + kHeaderSize;
  // Every chunk's frame carries the same overhead; together they carry the image once.
  const std::uint64_t writes = chunks * (kFlashWriteOverhead + kHeaderSize) + image_size;
  return erase + writes + reset;
}

std::uint64_t read_flash_exchanges(std::size_t length, std::size_t chunk_size) {
  if (chunk_size == 0) return 0;
  const std::uint64_t requests = length / chunk_size + (length % chunk_size != 0 ? 1 : 0);
  const std::uint64_t request = frame_size(MessageFactory::flash_read(false, 0, 0));
  // The data bytes are counted once, as reply payload; each request adds only its own frame and
  // the reply's header.
  return requests * (request + kHeaderSize) + length;
}

std::string duration_text(nanoseconds duration) {
  const double seconds = std::chrono::duration<double>(duration).count();
  // From 0.95 on, one decimal could round to "1.0 s", so whole seconds take over.
  if (seconds < 0.95) return fmt::format("{:.1f} s", seconds);
  // Rounding comes before the unit is chosen, so 59.6 s becomes "1 min 00 s", not "60 s".
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole < 60) return fmt::format("{} s", whole);
  if (whole < 3600) return fmt::format("{} min {:02} s", whole / 60, whole % 60);
  // Rounds to the nearest minute: 3725 s gives 62 minutes, "1 h 02 min".
  const long long minutes = (whole + 30) / 60;
  return fmt::format("{} h {:02} min", minutes / 60, minutes % 60);
}

std::string milliseconds_text(nanoseconds duration) {
  return fmt::format("{:.3f} ms", std::chrono::duration<double, std::milli>(duration).count());
}

void announce_estimate(std::string_view what, std::uint64_t exchanges,
                       std::optional<nanoseconds> per_exchange) {
  if (!per_exchange) return;
  // In floating point: a wrong figure for an absurd size is better than an overflow.
  const std::chrono::duration<double, std::nano> estimate =
      static_cast<double>(exchanges) * std::chrono::duration<double, std::nano>(*per_exchange);
  // 30000 exchanges at 0.2 ms make 6 s and are announced; 20000 make 4 s and stay silent.
  if (estimate < kAnnouncedDuration) return;
  VARNO_INFO(kConnectionTarget, "{} takes about {}: {} byte exchanges at {} each", what,
             duration_text(std::chrono::duration_cast<nanoseconds>(estimate)), exchanges,
             milliseconds_text(*per_exchange));
}

}  // namespace varno_actions::connection
