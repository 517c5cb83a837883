// libFuzzer entry: the input split on NUL bytes is the argument list (see command_line.cpp).

#include <optional>

#include "fuzz/entry.hpp"

namespace {
// Made once per process: the port list it installs is built once per process too.
std::optional<varno_fuzz::CommandLineFuzzer> fuzzer;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  varno_fuzz::log_quietly();
  auto made = varno_fuzz::CommandLineFuzzer::create();
  if (!made) {
    std::fputs(varno_support::report(made.error()).c_str(), stderr);
    std::abort();
  }
  fuzzer.emplace(std::move(*made));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return varno_fuzz::report_findings(fuzzer->run({data, size}).findings);
}
