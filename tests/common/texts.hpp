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

}  // namespace varno_test
