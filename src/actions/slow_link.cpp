#include "actions/slow_link.hpp"

#include <filesystem>
#include <system_error>
#include <type_traits>

#include <fmt/format.h>

#include "connection/link_timing.hpp"
#include "support/log.hpp"

namespace varno_actions {

using connection::duration_text;

namespace {

// What 115200 baud allows at best: two bytes of ten bits each way per exchange.
constexpr const char* kWireBest = "about 0.174 ms";
// The size a short run's warning speaks of: a typical image, in default chunks.
constexpr std::size_t kTypicalImage = 64 * 1024;

std::uint64_t image_size_or_typical(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? kTypicalImage : size;
}

}  // namespace

CostedOperation costed_operation(const Action& action, const ActionFiles* files) {
  return std::visit(
      [files](const auto& a) -> CostedOperation {
        using Kind = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<Kind, FlashAction>) {
          // A pipe has no size to measure, but the image it gave is at hand; without the image,
          // the file's size is enough, and a file that cannot be read is reported by the flash.
          const std::uint64_t size =
              files != nullptr ? files->image.size() : image_size_or_typical(a.binary);
          std::uint64_t exchanges = connection::flash_exchanges(size, a.chunk_size);
          if (a.verify) exchanges += connection::read_flash_exchanges(size, a.chunk_size);
          return {fmt::format("Flashing {} bytes{}", size, a.verify ? " and verifying them" : ""),
                  exchanges};
        } else if constexpr (std::is_same_v<Kind, ReadFlashAction>) {
          return {fmt::format("Reading {} bytes", a.length),
                  connection::read_flash_exchanges(a.length, a.chunk_size)};
        } else {
          return {"A 64 KiB flash", connection::flash_exchanges(kTypicalImage, kDefaultChunkSize)};
        }
      },
      action);
}

std::string slow_link_text(std::chrono::nanoseconds per_exchange, const CostedOperation& operation,
                           std::string_view advice) {
  const auto total = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double, std::nano>(static_cast<double>(operation.exchanges) *
                                               static_cast<double>(per_exchange.count())));
  return fmt::format(
      "The link is slow: {:.1f} ms per byte exchange, where 115200 baud allows {}. {} would take "
      "about {} at this speed. {}",
      std::chrono::duration<double, std::milli>(per_exchange).count(), kWireBest, operation.what,
      duration_text(total), advice);
}

void warn_if_slow_link(const Connection& connection, const Action& action,
                       const ActionFiles& files, const varno_serial::SerialPort& port) {
  const auto per_exchange = connection.exchange_time();
  if (!per_exchange || *per_exchange <= connection::kSlowExchange) return;
  VARNO_WARN(varno_support::log::kConnectionTarget, "{}",
             slow_link_text(*per_exchange, costed_operation(action, &files),
                            port.slow_link_advice()));
}

}  // namespace varno_actions
