// libFuzzer entry: see sim_requests.cpp for what the input holds.

#include "fuzz/entry.hpp"
#include "fuzz/parsers.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  varno_fuzz::log_quietly(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return varno_fuzz::report_findings(varno_fuzz::run_sim_requests({data, size}));
}
