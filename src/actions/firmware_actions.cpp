// The subcommands that deal with the firmware: version, flash and read-flash.

#include <ostream>

#include <fmt/format.h>

#include "actions/action.hpp"
#include "support/file_io.hpp"

namespace varno_actions {

using varno_protocol::Version;

using varno_support::fail;
using varno_support::wrap;

namespace {
constexpr const char* kFlashDone = "Done! Shut down system to apply the update.";

varno_support::Status write_to_stream(std::ostream& out, std::span<const std::uint8_t> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) return fail("Writing to standard output failed");
  return {};
}

}  // namespace

Result<std::optional<std::string>> execute_version(Connection& connection) {
  Result<varno_protocol::Version> version = connection.get_version();
  if (!version) return forward_error(version);
  return version->to_string();
}

Result<std::optional<std::string>> execute_flash(const FlashAction& action, Connection& connection,
                                                 ExecuteContext& context) {
  // The image was read whole before the port was opened, so an unreadable file sends nothing.
  const std::vector<std::uint8_t> image = std::move(context.files.image);
  context.files = ActionFiles{};
  const connection::FlashOptions options{action.verify, context.progress};
  if (auto flashed = connection.flash_binary(image, action.offset, action.chunk_size, options);
      !flashed) {
    return forward_error(flashed);
  }
  return std::string(kFlashDone);
}

Result<std::optional<std::string>> execute_read_flash(const ReadFlashAction& action,
                                                      Connection& connection,
                                                      ExecuteContext& context) {
  // OUTPUT was opened before the port, so a dump that could not be kept is never made.
  std::optional<varno_support::OutputFile> output = std::move(context.files.output);
  context.files = ActionFiles{};
  Result<std::vector<std::uint8_t>> bytes =
      connection.read_flash(action.offset, action.length, action.chunk_size, context.progress,
                            connection::ReplyLength::Exact);
  // Every reply was checked to carry exactly the bytes asked for, so the dump is the whole range.
  if (!bytes) return forward_error(bytes);
  if (!output) {
    if (auto written = write_to_stream(context.out, *bytes); !written) {
      return forward_error(written);
    }
  } else if (auto written = output->commit(*bytes); !written) {
    return wrap(std::move(written).error(), "Writing file failed");
  }
  // The bytes are the output; there is no result line.
  return std::nullopt;
}

}  // namespace varno_actions
