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

using varno_protocol::Kinds;
using varno_protocol::kMaxReadChunk;
using varno_protocol::Message;
using varno_protocol::MessageFactory;
using varno_protocol::to_string;
using varno_protocol::Version;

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
std::string region_text(std::string_view region_holds, FlashRegion region,
                        std::string_view consequence) {
  return fmt::format("The flash region {} {}; no update was requested, so {}", region,
                     region_holds, consequence);
}

// One record, before the report, for an update that failed after its erase began: the report
// names the failure, this says what it left behind.
void warn_region(std::string_view region_holds, FlashRegion region) {
  VARNO_WARN(kConnectionTarget, "{}",
             region_text(region_holds, region,
                         "the MCU keeps running its present firmware and the image must be "
                         "flashed again"));
}

// The update request itself failed: it may or may not have reached the MCU.
std::string request_unsure_text(FlashRegion region) {
  return fmt::format(
      "The flash region {} holds the whole image, but the update request may not have reached "
      "the MCU, so flash the image again to be sure of the update",
      region);
}

// The MCU answered the update request with an error: it had the request and refused it.
std::string request_refused_text(FlashRegion region) {
  return fmt::format(
      "The flash region {} holds the whole image, but the update request reached the MCU and was "
      "refused: no update is pending, so the MCU keeps running its present firmware",
      region);
}

// The MCU answered the erase with an error: it erased nothing, and the same request would be
// refused the same way.
void warn_erase_refused(FlashRegion region) {
  VARNO_WARN(kConnectionTarget,
             "The flash region {} is as it was: the MCU refused to erase it, and no update was "
             "requested, so the MCU keeps running its present firmware; flashing the same image "
             "again will meet the same refusal",
             region);
}

// Whether a failed write may have programmed part of its chunk. A request that went out whole
// may have been carried out, unless the MCU answered it with an error: then it had the request
// and refused it, and only a flash failure (it tried, and the programming failed part-way) can
// have left part of the chunk programmed.
bool chunk_perhaps_written(const RequestProgress& progress) {
  switch (progress.reach) {
    case RequestReach::Partial:
      return false;
    case RequestReach::Whole:
      return true;
    case RequestReach::Refused:
      return progress.refusal == Kinds::ErrFlashFailed;
  }
  return true;
}

// What the region holds when the write of the chunk [address, chunk_end) failed, `position`
// bytes into the image.
std::string written_text(std::uint32_t address, std::uint64_t chunk_end, std::size_t position,
                         std::uint32_t length, bool perhaps) {
  if (position == 0) {
    return perhaps ? fmt::format("is erased, and perhaps written {}", up_to(chunk_end))
                   : std::string("is erased");
  }
  std::string text = fmt::format("is erased and written up to {:08x} ({} of {} bytes)", address,
                                 position, length);
  if (perhaps) text += fmt::format(", and perhaps {}", up_to(chunk_end));
  return text;
}

// The MCU answered a write with an error: which chunk, where, and what the error means for it.
void warn_write_refused(std::size_t index, std::size_t chunks, std::uint32_t address,
                        Kinds refusal) {
  if (refusal == Kinds::ErrFlashFailed) {
    VARNO_WARN(kConnectionTarget,
               "The MCU failed to write chunk {}/{} at address {:08x} ({}): part of it may be "
               "programmed",
               index, chunks, address, to_string(refusal));
    return;
  }
  VARNO_WARN(kConnectionTarget,
             "The MCU refused to write chunk {}/{} at address {:08x} ({}): nothing of it was "
             "written",
             index, chunks, address, to_string(refusal));
}

// The error of a failed update step under `step_context`, after the record of what the region
// holds; a stop requested during the step becomes the interruption instead, whose report says
// it. No update has been requested at any such point, so the user has to flash the image again.
std::unexpected<varno_support::Error> step_failed(varno_support::Error error,
                                                  std::string_view step_context,
                                                  std::string_view region_holds,
                                                  FlashRegion region) {
  if (!error.is_interruption()) {
    warn_region(region_holds, region);
    return wrap(std::move(error), step_context);
  }
  return std::unexpected(varno_support::Error::interruption(
      region_text(region_holds, region, "the image must be flashed again")));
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
  const FlashRegion region{offset, length};

  announce_estimate(fmt::format("Flashing {} bytes", length), flash_exchanges(length, chunk_size),
                    exchange_time());
  // The 32-bit form of the first address past the image: at the top of the address space, 0.
  VARNO_INFO(kConnectionTarget, "Erasing flash region {:08x}-{:08x}", offset, region.end());
  notify(options, FlashPhase::Erasing, 0, length);
  RequestProgress progress;
  Result<Message> erased =
      issue_command(MessageFactory::flash_erase(deprecated_crc_, offset, length), progress);
  if (!erased) {
    if (progress.reach == RequestReach::Refused) {
      warn_erase_refused(region);
      return wrap(std::move(erased).error(), "Flash erase command failed");
    }
    return step_failed(std::move(erased).error(), "Flash erase command failed",
                       "may already be erased", region);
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
    progress = RequestProgress{};
    Result<Message> written = [&]() -> Result<Message> {
      Result<Message> request = MessageFactory::flash_write(deprecated_crc_, address, chunk);
      if (!request) return forward_error(request);
      return issue_command(*request, progress);
    }();
    if (!written) {
      if (progress.reach == RequestReach::Refused) {
        warn_write_refused(i, chunks, address, progress.refusal);
      }
      const std::uint64_t chunk_end = std::uint64_t{address} + chunk.size();
      const std::string holds =
          written_text(address, chunk_end, position, length, chunk_perhaps_written(progress));
      return step_failed(std::move(written).error(), "Flash write command failed", holds, region);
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
                         "holds the whole image", region);
    }
    if (Status same = compare_read_back(image, *read_back, offset); !same) {
      warn_region("does not hold the image as sent", region);
      return same;
    }
    VARNO_INFO(kConnectionTarget, "Verification succeeded");
  }

  VARNO_INFO(kConnectionTarget, "Requesting MCU reset at next reboot");
  progress = RequestProgress{};
  Result<Message> reset =
      issue_command(MessageFactory::request_update(deprecated_crc_), progress);
  if (!reset) {
    if (reset.error().is_interruption()) {
      return std::unexpected(varno_support::Error::interruption(request_unsure_text(region)));
    }
    VARNO_WARN(kConnectionTarget, "{}",
               progress.reach == RequestReach::Refused ? request_refused_text(region)
                                                       : request_unsure_text(region));
    return wrap(std::move(reset).error(), "Requesting reset failed");
  }
  return {};
}

}  // namespace varno_actions::connection
