#pragma once
// What every libFuzzer entry does with a run's findings: nothing when there are none, else print
// them and abort, so that libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#include "fuzz/drivers.hpp"

namespace varno_fuzz {

inline int report_findings(const Findings& findings) {
  if (findings.empty()) return 0;
  for (const std::string& finding : findings) std::fprintf(stderr, "finding: %s\n", finding.c_str());
  std::abort();
}

}  // namespace varno_fuzz
