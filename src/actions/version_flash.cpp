// The version, flash and read-flash subcommands.

#include <ostream>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "support/file_io.hpp"

namespace varno_actions {

using varno_support::fail;
using varno_support::wrap;

namespace {
// Returned only when flash_binary succeeds, and its last step is the update request, so a failed
// erase, write or verification never shows this text.
constexpr const char* kFlashDone = "Done! Shut down system to apply the update.";
// The output path is compared with this as a whole string, so "./-" still names a file.
constexpr const char* kStandardOutput = "-";

// Flushing before the stream is tested matters: bytes still in the buffer have not failed yet, and
// a closed pipe or full disk would otherwise pass as success.
varno_support::Status write_to_stream(std::ostream& out, std::span<const std::uint8_t> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return fail("Writing to standard output failed");
  return {};
}
}  // namespace

// The string becomes the engaged optional, which is the result line; read-flash returns an empty
// one because it has no such line.
Result<std::optional<std::string>> execute_version(Connection& connection) {
  Result<connection::Version> version = connection.get_version();
  if (!version) return std::unexpected(std::move(version).error());
  return version->to_string();
}

Result<std::optional<std::string>> execute_flash(const FlashAction& action, Connection& connection,
                                                 ExecuteContext& context) {
  // The image is read whole before the device is touched, so an unreadable file sends nothing.
  Result<std::vector<std::uint8_t>> image = varno_support::read_whole_file(action.binary);
  if (!image) return wrap(std::move(image).error(), "Reading file failed");
  // With verify set, flash_binary reads the range back and compares it before it requests the
  // update, so a mismatch ends the run with no update requested.
  const connection::FlashOptions options{action.verify, context.progress};
  // Chunk size and address range are checked inside flash_binary ahead of the erase, so they are
  // not repeated here. Its step errors already carry their own context and go up unwrapped.
  if (auto flashed = connection.flash_binary(*image, action.offset, action.chunk_size, options);
      !flashed) {
    return std::unexpected(std::move(flashed).error());
  }
  return std::string(kFlashDone);
}

Result<std::optional<std::string>> execute_read_flash(const ReadFlashAction& action,
                                                      Connection& connection,
                                                      ExecuteContext& context) {
  // Exact rejects a wrong-sized reply at its own request. With AsItCame, one reply 2 bytes short
  // and another 2 bytes long would pass the total check below with the data between them shifted.
  Result<std::vector<std::uint8_t>> bytes =
      connection.read_flash(action.offset, action.length, action.chunk_size, context.progress,
                            connection::ReplyLength::Exact);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  // A short dump would pass for the whole range; refuse it rather than write it.
  if (bytes->size() != action.length) {
    return fail(fmt::format("MCU returned {} bytes, expected {}", bytes->size(), action.length));
  }
  if (action.output == kStandardOutput) {
    if (auto written = write_to_stream(context.out, *bytes); !written) {
      return std::unexpected(std::move(written).error());
    }
  } else if (auto written = varno_support::write_file_atomically(action.output, *bytes); !written) {
    return wrap(std::move(written).error(), "Writing file failed");
  }
  // The bytes are the output; there is no result line.
  return std::nullopt;
}

}  // namespace varno_actions
