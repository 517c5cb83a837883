#pragma once
// The parsed subcommand and its execution over an open connection.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "connection/connection.hpp"
#include "support/error.hpp"
#include "support/file_io.hpp"

namespace varno_actions {

using connection::Connection;
using varno_support::Result;

// Where an image goes and how many bytes one request carries, unless the command line says.
inline constexpr std::uint32_t kDefaultFlashOffset = 0x30000;
inline constexpr std::size_t kDefaultChunkSize = 128;

struct VersionAction {
  friend bool operator==(const VersionAction&, const VersionAction&) = default;
};
struct FlashAction {
  std::string binary;  // path of the image file, UTF-8
  std::uint32_t offset = kDefaultFlashOffset;
  std::size_t chunk_size = kDefaultChunkSize;
  bool verify = false;
  friend bool operator==(const FlashAction&, const FlashAction&) = default;
};
struct GetAction {
  std::vector<std::string> args;
  friend bool operator==(const GetAction&, const GetAction&) = default;
};
struct SetAction {
  std::vector<std::string> args;
  friend bool operator==(const SetAction&, const SetAction&) = default;
};
// The OUTPUT of read-flash that means standard output.
inline constexpr std::string_view kStandardOutputName = "-";

struct ReadFlashAction {
  std::string output;  // file path, or "-" for standard output
  std::size_t length = 0;
  std::uint32_t offset = kDefaultFlashOffset;
  std::size_t chunk_size = kDefaultChunkSize;
  friend bool operator==(const ReadFlashAction&, const ReadFlashAction&) = default;
};

using Action = std::variant<VersionAction, FlashAction, GetAction, SetAction, ReadFlashAction>;

// The files an action reads or writes, opened before the port is: the image of `flash` is read
// whole, and the OUTPUT of `read-flash` (unless "-") is opened for its dump. A missing image, a
// FIFO with no writer or reader, or a folder that cannot be written to thus fails before the MCU
// is touched, and a long read is never made for a dump that could not be kept.
struct ActionFiles {
  std::vector<std::uint8_t> image;
  std::optional<varno_support::OutputFile> output;
};
// `port` is the serial port the run will use, when known: an IMAGE or OUTPUT that is the port,
// however named, is refused.
Result<ActionFiles> open_files(const Action& action, const std::string& port = {});
Result<ActionFiles> open_files(const FlashAction& action, const std::string& port = {});
Result<ActionFiles> open_files(const ReadFlashAction& action, const std::string& port = {});

// Where an action writes besides its result text: `out` is standard output (the shutdown-voltage
// check writes a line there, read-flash writes raw bytes to it for "-"); `progress` receives
// progress of long operations (empty: none shown); `files` are the action's files as
// open_files gave them, opened before the port.
struct ExecuteContext {
  std::ostream& out;
  connection::ProgressCallback progress;
  ActionFiles files;
};

// Runs the action. Success carries the text for main to print (with a newline), if any.
Result<std::optional<std::string>> execute(Action action, Connection& connection,
                                           ExecuteContext& context);

// Every check of the action that needs no answer from the MCU, with the report and status its
// execution would give: the words, pins, values and limits of get and set, and for flash the
// chunk size and the image's range (given the image in `files`). Made before the port is opened,
// so that a mistake never waits for a device; `execute` makes the same checks again.
varno_support::Status check_before_link(const Action& action, const ActionFiles& files);

// The checks of get and set alone.
varno_support::Status check_get_words(const std::vector<std::string>& args);
varno_support::Status check_set_words(const std::vector<std::string>& args);

// One function per subcommand; `execute` dispatches to them.
Result<std::optional<std::string>> execute_version(Connection& connection);
Result<std::optional<std::string>> execute_flash(const FlashAction& action, Connection& connection,
                                                 ExecuteContext& context);
Result<std::optional<std::string>> execute_read_flash(const ReadFlashAction& action,
                                                      Connection& connection,
                                                      ExecuteContext& context);
Result<std::optional<std::string>> execute_get(const std::vector<std::string>& args,
                                               Connection& connection, ExecuteContext& context);
Result<std::optional<std::string>> execute_set(const std::vector<std::string>& args,
                                               Connection& connection, ExecuteContext& context);

}  // namespace varno_actions
