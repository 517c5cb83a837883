#pragma once
// How long a pipe may go without a byte moving before a read or write through it gives up, and
// after how much of such a wait a WARN record says what is being waited for. Linux only: on
// Windows a pipe is read and written with blocking calls, which wait for as long as the other end
// neither moves a byte nor closes, with no record.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/error.hpp"
#include "support/file_io.hpp"

namespace varno_support::linux_files {

struct PipeWait {
  std::chrono::milliseconds notice{std::chrono::seconds(2)};
  std::chrono::milliseconds limit{std::chrono::seconds(30)};
};

// read_image and OutputFile::open with the pipe wait given rather than the usual one above, for
// tests of a stalled pipe that wait less.
Result<std::vector<std::uint8_t>> read_image_within(const PipeWait& wait, const std::string& path,
                                                    std::uint64_t max_bytes, const std::string& port = {},
                                                    const TooLarge& too_large = {});
Result<OutputFile> open_output_within(const PipeWait& wait, const std::string& path,
                                      const std::string& port = {}, std::uint64_t reserve = 0);

}  // namespace varno_support::linux_files
