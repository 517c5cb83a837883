// The files of flash and read-flash, opened before anything is sent.

#include "actions/action.hpp"

#include "support/log.hpp"
#include "support/narrowing.hpp"

namespace varno_actions {

using varno_support::wrap;

Result<ActionFiles> open_files(const FlashAction& action, const std::string& port) {
  // An image whose length is no 32-bit number could never be flashed: refused from its size,
  // unread, with the report the update's own conversion of that length gives. The file's size
  // is said in the record before it.
  bool too_large = false;
  const varno_support::TooLarge narrowing = [&too_large](std::string refusal) {
    too_large = true;
    VARNO_WARN(varno_support::log::kActionsTarget,
               "{}; an image's length must be a 32-bit number, so it could never be flashed",
               refusal);
    return varno_support::Error(varno_support::kNarrowingText);
  };
  Result<std::vector<std::uint8_t>> image = varno_support::read_image(
      action.binary, connection::kAddressSpace - 1, port, narrowing);
  if (!image && too_large) return forward_error(image);
  if (!image) return wrap(std::move(image).error(), "Reading file failed");
  // An empty image is a failed download, a truncated file or a failed command in <(...): the
  // update it would arm is whatever the MCU's update region holds.
  if (image->empty()) {
    return wrap(varno_support::Error(action.binary +
                                     ": the image is empty; nothing was sent to the MCU"),
                "Reading file failed");
  }
  return ActionFiles{std::move(*image), std::nullopt};
}

Result<ActionFiles> open_files(const ReadFlashAction& action, const std::string& port) {
  if (action.output == kStandardOutputName) {
    // Checked now as a named OUTPUT is: a closed standard output fails before the port is opened.
    Result<std::optional<varno_support::OutputFile>> output = varno_support::OutputFile::standard_output(port);
    if (!output) return wrap(std::move(output).error(), "Writing file failed");
    return ActionFiles{{}, std::move(*output)};
  }
  Result<varno_support::OutputFile> output = varno_support::OutputFile::open(action.output, port, action.length);
  if (!output) return wrap(std::move(output).error(), "Writing file failed");
  return ActionFiles{{}, std::move(*output)};
}

// Every action is named, so that a new one does not compile until its files are decided.
Result<ActionFiles> open_files(const Action& action, const std::string& port) {
  struct Open {
    const std::string& port;
    Result<ActionFiles> operator()(const VersionAction&) const { return ActionFiles{}; }
    Result<ActionFiles> operator()(const FlashAction& a) const { return open_files(a, port); }
    Result<ActionFiles> operator()(const ReadFlashAction& a) const { return open_files(a, port); }
    Result<ActionFiles> operator()(const GetAction&) const { return ActionFiles{}; }
    Result<ActionFiles> operator()(const SetAction&) const { return ActionFiles{}; }
  };
  return std::visit(Open{port}, action);
}

}  // namespace varno_actions
