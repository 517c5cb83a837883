#pragma once
// Texts the tool prints that several tests expect word for word.

#include <string>
#include <string_view>

namespace varno_test {

// What a finished flash returns, printed as one line of standard output.
inline const std::string kFlashDone = "Done! Shut down system to apply the update.";
inline const std::string kFlashDoneLine = kFlashDone + "\n";

// What every operation on a port that vanished while open fails with, after the port's name.
// scripts/test-drivers reads it from this line for the guest's checks.
inline constexpr std::string_view kGoneAfterName = " is gone: the adapter was unplugged or reset";
inline std::string gone_port_text(const std::string& port) {
  return port + std::string(kGoneAfterName);
}

// A chunk size a write request cannot carry: the first write's own failure, refused before the
// erase, and the record before it that says why.
inline const std::string kChunkTooLargeReport =
    "Error: Flash write command failed\n\nCaused by:\n    Payload too large for message\n";
inline std::string chunk_too_large_warning(unsigned long long chunk_size) {
  return "A write request carries at most 247 bytes of image; chunk size " +
         std::to_string(chunk_size) + " asked for more";
}

// The line after every refusal of the command line, the tool's and the simulator's.
inline const std::string kRefusalHint = "Run with --help for more information.\n";

// An image whose length is no 32-bit number: the narrowing's own report, alone.
inline const std::string kImageTooLargeReport =
    "Error: out of range integral type conversion attempted\n";

}  // namespace varno_test
