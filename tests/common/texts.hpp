#pragma once
// Texts the tool prints that several tests expect word for word.

#include <string>

namespace varno_test {

// What a finished flash returns, printed as one line of standard output.
inline const std::string kFlashDone = "Done! Shut down system to apply the update.";
inline const std::string kFlashDoneLine = kFlashDone + "\n";

}  // namespace varno_test
