#include "app/guarded_run.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "actions/cli.hpp"
#include "app/run.hpp"
#include "support/error.hpp"
#include "support/log.hpp"

namespace {

// The report of an exception the run did not catch, written the log's way (never to a standard
// error that is the port, never waiting without bound). Memory may be what ran out: should the
// report itself fail to be made, the fixed line `fallback` is written piece by piece instead.
// Never `what` itself there: an exception's text may carry a name from outside, and only the
// report shows it escaped.
int report_uncaught(const char* what, const char* fallback) noexcept {
  std::fflush(stdout);
  try {
    varno_support::log::write_standard_error(varno_support::report(varno_support::Error(what)));
  } catch (...) {
    // The logger itself is made on first use: a run that failed before can fail here too.
    try {
      varno_support::log::write_standard_error("Error: ");
      varno_support::log::write_standard_error(fallback);
      varno_support::log::write_standard_error("\n");
    } catch (...) {
    }
  }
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
