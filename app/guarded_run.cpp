#include "app/guarded_run.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "actions/cli.hpp"
#include "app/run.hpp"
#include "support/error.hpp"

namespace {

// The report of an exception the run did not catch. Memory may be what ran out: should the
// report itself fail to be made, the fixed line `fallback` is written piece by piece instead.
// Never `what` itself there: an exception's text may carry a name from outside, and only the
// report shows it escaped.
int report_uncaught(const char* what, const char* fallback) noexcept {
  std::fflush(stdout);
  try {
    const std::string report = varno_support::report(varno_support::Error(what));
    std::fputs(report.c_str(), stderr);
  } catch (...) {
    std::fputs("Error: ", stderr);
    std::fputs(fallback, stderr);
    std::fputs("\n", stderr);
  }
  std::fflush(stderr);
  return varno_actions::kExitFailure;
}

}  // namespace

int guarded_run(std::span<const std::string> process_args) {
  try {
    return run(process_args);
  } catch (const std::bad_alloc&) {
    return report_uncaught("Cannot allocate memory", "Cannot allocate memory");
  } catch (const std::exception& failure) {
    return report_uncaught(failure.what(), "Unexpected failure");
  } catch (...) {
    return report_uncaught("Unexpected failure", "Unexpected failure");
  }
}
