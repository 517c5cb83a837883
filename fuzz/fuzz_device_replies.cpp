// libFuzzer entry: the input is everything the MCU sends (see device_replies.cpp).

#include <cstdio>
#include <cstdlib>

#include "fuzz/drivers.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  varno_fuzz::log_quietly();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const varno_fuzz::Findings findings = varno_fuzz::run_device_replies({data, size}).findings;
  if (findings.empty()) return 0;
  for (const std::string& finding : findings) {
    std::fprintf(stderr, "finding: %s\n", finding.c_str());
  }
  std::abort();
}
