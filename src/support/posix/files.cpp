/*
 * Makes errors that name their path, and bounds the wait on a pipe. wait_for_pipe measures
 * everything from one start time, so the notice and the limit share a single clock, and the
 * warning is logged at most once.
 */
#include "support/posix/files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "support/log.hpp"
#include "support/posix/system_text.hpp"

namespace varno_support::posix_files {

std::unexpected<Error> path_error(const std::string& path, int code) {
  return path_error(path, posix::system_text(code));
}

namespace {
std::string span_text(std::chrono::milliseconds span) {
  if (span.count() % 1000 == 0) return fmt::format("{} s", span.count() / 1000);
  return fmt::format("{} ms", span.count());
}
}  // namespace

Status wait_for_pipe(int fd, short events, const std::string& path, const PipeWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const char* direction = events == POLLIN ? "written to" : "read from";
  bool announced = false;
  for (;;) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (waited >= wait.limit) {
      return path_error(path, fmt::format("nothing was {} it for {}", direction, span_text(wait.limit)));
    }
    if (!announced && waited >= wait.notice) {
      VARNO_WARN(log::kActionsTarget, "Waiting for {} to be {} (giving up after {})", path, direction,
                 span_text(wait.limit));
      announced = true;
    }
    // With a notice of 2 s and a limit of 10 s, poll first sleeps up to 2000 ms, then, once the
    // warning is out, up to the remaining 8000 ms.
    const auto next_stop = announced ? wait.limit : std::min(wait.notice, wait.limit);
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>((next_stop - waited).count()));
    // A hang-up or an error on the descriptor also counts as ready.
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return path_error(path, errno);
    // A signal ends the wait with an error instead of restarting it.
    if (ready < 0) return path_error(path, EINTR);
  }
}

}  // namespace varno_support::posix_files
