// The files of flash and read-flash, opened before anything is sent.

#include "actions/action.hpp"

namespace varno_actions {

using varno_support::wrap;

Result<ActionFiles> open_files(const FlashAction& action) {
  // An image beyond the 32-bit flash address space could never be written: refused unread.
  Result<std::vector<std::uint8_t>> image =
      varno_support::read_image(action.binary, connection::kAddressSpace);
  if (!image) return wrap(std::move(image).error(), "Reading file failed");
  return ActionFiles{std::move(*image), std::nullopt};
}

Result<ActionFiles> open_files(const ReadFlashAction& action) {
  if (action.output == kStandardOutputName) return ActionFiles{};
  Result<varno_support::OutputFile> output = varno_support::OutputFile::open(action.output);
  if (!output) return wrap(std::move(output).error(), "Writing file failed");
  return ActionFiles{{}, std::move(*output)};
}

Result<ActionFiles> open_files(const Action& action) {
  if (const auto* flash = std::get_if<FlashAction>(&action)) return open_files(*flash);
  if (const auto* read = std::get_if<ReadFlashAction>(&action)) return open_files(*read);
  return ActionFiles{};
}

}  // namespace varno_actions
