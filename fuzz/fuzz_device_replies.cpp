// libFuzzer entry: the input is everything the MCU sends (see device_replies.cpp).

#include "fuzz/entry.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  varno_fuzz::log_quietly();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return varno_fuzz::report_findings(varno_fuzz::run_device_replies({data, size}).findings);
}
