#pragma once
// The files a run reads and writes: a flash image read whole, and the output of a dump. Paths are
// UTF-8 text on every system. Every error names the path it is about, except that of an image
// the system could not read: that is the system's text alone, the path in a WARN record before.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/error.hpp"

namespace varno_support {

namespace detail {
// What an open OutputFile holds, defined by each system's own code.
struct OutputFileState;
}  // namespace detail

// An image: a regular file, whose size is checked before anything is read, or a pipe (a FIFO, a
// process substitution), read to at most `max_bytes` + 1 bytes; on Linux a pipe that delivers
// nothing is announced after 2 s and given up after 30 s (linux/pipe_wait.hpp). Anything else
// (a device, a folder) is refused without being read, the serial port `port` (when given) named
// as such, and so is a descriptor this process was not started with. A large file is read in portions, and a
// stop requested meanwhile ends the read with the interruption.
// More than `max_bytes` is refused, unread beyond what proved it, with the error `too_large`
// makes of the text "{path}: ... larger than {max_bytes} bytes" (by default that text itself).
// Memory peaks at about the image's size; memory that cannot be had fails like any other error,
// naming the path.
using TooLarge = std::function<Error(std::string refusal)>;
Result<std::vector<std::uint8_t>> read_image(const std::string& path, std::uint64_t max_bytes,
                                             const std::string& port = {},
                                             const TooLarge& too_large = {});

// Where a dump goes, opened before the dump is made so that a wrong path fails early.
//   - A new path or a regular file, also one at the end of a chain of symbolic links, is replaced
//     whole or not at all: the bytes go to a temporary file beside it that is renamed over it.
//     The replacement keeps what the old file had: on Linux its owner and group (where this
//     process may give them, and else a group of its own user's), permissions, access control
//     lists and other extended attributes; on Windows its attributes, security and streams. What
//     cannot be kept is said in a WARN record by `open`. The links stay links. The temporary file is created by `open`
//     (that proves the folder exists and is writable) and removed by the destructor unless
//     `commit` has renamed it, so no error path leaves it behind.
//     An existing file that the user could not open for writing, or that could not be replaced
//     (mounted over, or another user's in a folder where only owners may replace files), is
//     refused by `open`, the file left as it was.
//   - Anything else (a FIFO, a character device such as a null device or a terminal) is written
//     through in place and never replaced. A FIFO that no process reads is refused by `open`; on
//     Linux one that stops reading is waited for as an image's pipe is.
//   - A path that names a descriptor this process was started with (/dev/stdout, /dev/fd/N and
//     their kin) is written through that descriptor, as standard output is for -; a closed one,
//     and one the process opened itself, are refused by `open`.
//   - The serial port `port` (when given), however it is named, is refused by `open`, naming both.
//   - `reserve` bytes, the size of the whole dump, are reserved for a replacement by `open`, so
//     that a full disk is refused before the dump is made. A filesystem that cannot reserve
//     space is written as the bytes come.
class OutputFile {
 public:
  static Result<OutputFile> open(const std::string& path, const std::string& port = {},
                                 std::uint64_t reserve = 0);
  // Standard output as the OUTPUT "-", named so in messages, where the system writes it as it
  // writes /dev/stdout (Linux): refused when it was closed at start, and a pipe that takes
  // nothing is waited for as a FIFO is. None where standard output is written as a stream by
  // the caller (Windows, whose pipes are written with blocking calls).
  static Result<std::optional<OutputFile>> standard_output(const std::string& port = {});
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // True when `commit` replaces a file rather than writing through a device or a FIFO.
  [[nodiscard]] bool replaces() const;
  // Writes all of `bytes` and puts them in place. Called at most once.
  Status commit(std::span<const std::uint8_t> bytes);

  // Made by each system's own code, the only code that can make a state.
  explicit OutputFile(std::unique_ptr<detail::OutputFileState> state);

 private:
  std::unique_ptr<detail::OutputFileState> state_;
};

}  // namespace varno_support
