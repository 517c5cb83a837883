// The firmware version query and the firmware update.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "connection/connection.hpp"
#include "connection/log_marks.hpp"
#include "protocol/message_factory.hpp"
#include "support/log.hpp"

namespace varno_actions::connection {

using varno_support::fail;
using varno_support::log::kConnectionTarget;
using varno_support::wrap;

namespace {

void notify(const FlashOptions& options, FlashPhase phase, std::size_t done, std::size_t total) {
  // An empty range has nothing to show, and a display would only divide by its zero total.
  if (options.progress && total > 0) options.progress(Progress{phase, done, total});
}

// Compares the read-back with the image; the first difference names its flash address.
Status compare_read_back(std::span<const std::uint8_t> image,
                         const std::vector<std::uint8_t>& read_back, std::uint32_t offset) {
  if (read_back.size() != image.size()) {
    return wrap(varno_support::Error(fmt::format("MCU returned {} bytes, expected {}",
                                                 read_back.size(), image.size())),
                "Verifying flash failed");
  }
  const auto [wrote, got] = std::mismatch(image.begin(), image.end(), read_back.begin());
  if (wrote == image.end()) return {};
  const auto position = static_cast<std::uint32_t>(wrote - image.begin());
  return fail(fmt::format("Verification failed at address {:08x}: wrote {:02x}, read {:02x}",
                          offset + position, *wrote, *got));
}

// What the flash region holds once an update has stopped short of its request, and what follows
// from it: the MCU only applies an image it was asked to, so it keeps running its present
// firmware, and only a new flash from the start (a new erase) completes the update.
std::string region_text(std::string_view region_holds, std::uint32_t offset, std::uint32_t length,
                        std::string_view consequence) {
  return fmt::format("The flash region {:08x}-{:08x} {}; no update was requested, so {}", offset,
                     static_cast<std::uint32_t>(offset + length), region_holds, consequence);
}

// One record, before the report, for an update that failed after its erase began: the report
// names the failure, this says what it left behind.
void warn_region(std::string_view region_holds, std::uint32_t offset, std::uint32_t length) {
  VARNO_WARN(kConnectionTarget, "{}",
             region_text(region_holds, offset, length,
                         "the MCU keeps running its present firmware and the image must be "
                         "flashed again"));
}

// The update request itself failed: it may or may not have reached the MCU.
std::string request_unsure_text(std::uint32_t offset, std::uint32_t length) {
  return fmt::format(
      "The flash region {:08x}-{:08x} holds the whole image, but the update request may not have "
      "reached the MCU, so flash the image again to be sure of the update",
      offset, static_cast<std::uint32_t>(offset + length));
}

// The MCU answered the update request with an error: it had the request and refused it.
std::string request_refused_text(std::uint32_t offset, std::uint32_t length) {
  return fmt::format(
      "The flash region {:08x}-{:08x} holds the whole image, but the update request reached the "
      "MCU and was refused: no update is pending, so the MCU keeps running its present firmware",
      offset, static_cast<std::uint32_t>(offset + length));
}

// The MCU answered the erase with an error: it erased nothing, and the same request would be
// refused the same way.
void warn_erase_refused(std::uint32_t offset, std::uint32_t length) {
  VARNO_WARN(kConnectionTarget,
             "The flash region {:08x}-{:08x} is as it was: the MCU refused to erase it, and no "
             "update was requested, so the MCU keeps running its present firmware; flashing the "
             "same image again will meet the same refusal",
             offset, static_cast<std::uint32_t>(offset + length));
}

// What the region holds when the write of the chunk [address, chunk_end) failed, `position`
// bytes into the image. A write whose request went out whole may have been carried out.
std::string written_text(std::uint32_t address, std::uint32_t chunk_end, std::size_t position,
                         std::uint32_t length, RequestReach reach) {
  const bool perhaps = reach != RequestReach::Partial;
  if (position == 0) {
    return perhaps ? fmt::format("is erased, and perhaps written up to {:08x}", chunk_end)
                   : std::string("is erased");
  }
  std::string text = fmt::format("is erased and written up to {:08x} ({} of {} bytes)", address,
                                 position, length);
  if (perhaps) text += fmt::format(", and perhaps up to {:08x}", chunk_end);
  return text;
}

// The error of a failed update step under `step_context`, after the record of what the region
// holds; a stop requested during the step becomes the interruption instead, whose report says
// it. No update has been requested at any such point, so the user has to flash the image again.
std::unexpected<varno_support::Error> step_failed(varno_support::Error error,
                                                  std::string_view step_context,
                                                  std::string_view region_holds,
                                                  std::uint32_t offset, std::uint32_t length) {
  if (!error.is_interruption()) {
    warn_region(region_holds, offset, length);
    return wrap(std::move(error), step_context);
  }
  return std::unexpected(varno_support::Error::interruption(
      region_text(region_holds, offset, length, "the image must be flashed again")));
}

}  // namespace

Result<Version> Connection::get_version() {
  VARNO_INFO(kConnectionTarget, "Reading the firmware version...");
  Result<Message> reply = issue_command(MessageFactory::version(deprecated_crc_));
  if (!reply) return wrap(std::move(reply).error(), "Reading firmware version failed");
  Result<Version> version = Version::from_message(*reply);
  if (!version) return wrap(std::move(version).error(), "Parsing firmware response failed");
  return version;
}

Status Connection::flash_binary(std::span<const std::uint8_t> image, std::uint32_t offset,
                                std::size_t chunk_size, const FlashOptions& options) {
  // Every check comes before the first request, whatever the log level: a refused update must
  // not leave an erased region behind.
  if (Status checked = check_flash_request(image.size(), offset, chunk_size); !checked) {
    return checked;
  }
  const auto length = static_cast<std::uint32_t>(image.size());

  announce_estimate(fmt::format("Flashing {} bytes", length), flash_exchanges(length, chunk_size),
                    exchange_time_);
  VARNO_INFO(kConnectionTarget, "Erasing flash region {:08x}-{:08x}", offset,
             static_cast<std::uint32_t>(offset + length));
  notify(options, FlashPhase::Erasing, 0, length);
  RequestReach reach = RequestReach::Partial;
  Result<Message> erased =
      issue_command(MessageFactory::flash_erase(deprecated_crc_, offset, length), reach);
  if (!erased) {
    if (reach == RequestReach::Refused) {
      warn_erase_refused(offset, length);
      return wrap(std::move(erased).error(), "Flash erase command failed");
    }
    return step_failed(std::move(erased).error(), "Flash erase command failed",
                       "may already be erased", offset, length);
  }
  notify(options, FlashPhase::Erasing, length, length);

  VARNO_INFO(kConnectionTarget, "Writing binary");
  const std::size_t chunks = length / chunk_size + (length % chunk_size != 0 ? 1 : 0);
  notify(options, FlashPhase::Writing, 0, length);
  for (std::size_t i = 0; i < chunks; ++i) {
    // i * chunk_size < length here, so neither the position nor the address can overflow.
    const std::size_t position = i * chunk_size;
    const std::span<const std::uint8_t> chunk =
        image.subspan(position, std::min(chunk_size, length - position));
    VARNO_DEBUG(kConnectionTarget, "{} {}/{} ({} bytes)", kWritingChunkMark, i, chunks,
                chunk.size());
    const auto address = static_cast<std::uint32_t>(offset + position);
    reach = RequestReach::Partial;
    Result<Message> written = [&]() -> Result<Message> {
      Result<Message> request = MessageFactory::flash_write(deprecated_crc_, address, chunk);
      if (!request) return forward_error(request);
      return issue_command(*request, reach);
    }();
    if (!written) {
      const auto chunk_end = static_cast<std::uint32_t>(address + chunk.size());
      const std::string holds = written_text(address, chunk_end, position, length, reach);
      return step_failed(std::move(written).error(), "Flash write command failed", holds, offset,
                         length);
    }
    notify(options, FlashPhase::Writing, position + chunk.size(), length);
  }

  if (options.verify) {
    // The reset request is only sent once the flash is known to hold the image, so the MCU
    // never applies a corrupted one.
    VARNO_INFO(kConnectionTarget, "Verifying {} bytes at address {:08x}", length, offset);
    const ProgressCallback verifying = [&options](const Progress& p) {
      notify(options, FlashPhase::Verifying, p.done, p.total);
    };
    Result<std::vector<std::uint8_t>> read_back =
        read_flash(offset, length, std::min(kMaxReadChunk, chunk_size), verifying);
    if (!read_back) {
      return step_failed(std::move(read_back).error(), "Verifying flash failed",
                         "holds the whole image", offset, length);
    }
    if (Status same = compare_read_back(image, *read_back, offset); !same) {
      warn_region("does not hold the image as sent", offset, length);
      return same;
    }
    VARNO_INFO(kConnectionTarget, "Verification succeeded");
  }

  VARNO_INFO(kConnectionTarget, "Requesting MCU reset at next reboot");
  Result<Message> reset = issue_command(MessageFactory::request_update(deprecated_crc_), reach);
  if (!reset) {
    if (reset.error().is_interruption()) {
      return std::unexpected(
          varno_support::Error::interruption(request_unsure_text(offset, length)));
    }
    VARNO_WARN(kConnectionTarget, "{}",
               reach == RequestReach::Refused ? request_refused_text(offset, length)
                                              : request_unsure_text(offset, length));
    return wrap(std::move(reset).error(), "Requesting reset failed");
  }
  return {};
}

}  // namespace varno_actions::connection
