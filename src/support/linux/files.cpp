#include "support/linux/files.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "support/file_texts.hpp"
#include "support/linux/interruption.hpp"
#include "support/log.hpp"
#include "support/linux/link_walk.hpp"
#include "support/linux/port_identity.hpp"
#include "support/linux/standard_descriptors.hpp"
#include "support/linux/system_text.hpp"
#include "support/text_readers.hpp"

namespace varno_support::linux_files {

std::unexpected<Error> path_error(const std::string& path, int code) {
  return path_error(path, linux::system_text(code));
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
    // A stop requested before the wait began ends it at once, whether or not its wake byte is
    // still there to be seen.
    if (interruption::requested()) return path_error(path, EINTR);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (waited >= wait.limit) {
      return path_error(path, fmt::format("nothing was {} it for {}", direction, span_text(wait.limit)));
    }
    if (!announced && waited >= wait.notice) {
      VARNO_WARN(log::kActionsTarget, "Waiting for {} to be {} (giving up after {})", path, direction,
                 span_text(wait.limit));
      announced = true;
    }
    const auto next_stop = announced ? wait.limit : std::min(wait.notice, wait.limit);
    // The stop's wake descriptor is watched too: a signal that lands just before the poll has
    // already run its handler, and would otherwise wait out the whole limit.
    std::array<pollfd, 2> watched{{{fd, events, 0}, {interruption::wake_descriptor(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>((next_stop - waited).count()));
    if (ready < 0 && errno != EINTR) return path_error(path, errno);
    if (ready < 0 || watched[1].revents != 0 || interruption::requested()) return path_error(path, EINTR);
    if (ready > 0) return {};
  }
}

namespace {

// The folder `path` is in, with its own links resolved.
std::optional<std::string> resolved_folder(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder_of(path).c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// A descriptor's or a thread's number in /proc: decimal digits.
std::optional<int> number_in(std::string_view text) {
  const auto number = read_digits(text, std::numeric_limits<int>::max());
  if (!number) return std::nullopt;
  return static_cast<int>(*number);
}

// The descriptor named by `folder`/`name` when `folder` is this process's descriptor folder
// (/proc/<pid>/fd, or /proc/<pid>/task/<tid>/fd, as /proc/self and /proc/thread-self lead to).
std::optional<int> descriptor_in(const std::string& folder, const std::string& name) {
  const std::string process = fmt::format("/proc/{}/", ::getpid());
  if (!folder.starts_with(process)) return std::nullopt;
  std::string_view within = std::string_view(folder).substr(process.size());
  if (within.starts_with("task/")) {
    within.remove_prefix(5);
    const auto slash = within.find('/');
    if (slash == std::string_view::npos || !number_in(within.substr(0, slash))) return std::nullopt;
    within.remove_prefix(slash + 1);
  }
  if (within != "fd") return std::nullopt;
  return number_in(name);
}

}  // namespace

std::optional<int> own_descriptor(const std::string& path) {
  std::optional<int> found;
  // Within the descriptor folder a link leads to what the descriptor is open on ("pipe:[...]"
  // among others), so links are followed only up to it.
  const auto up_to_descriptor = [&found](const std::string& current) {
    const std::optional<std::string> folder = resolved_folder(current);
    if (folder) found = descriptor_in(*folder, name_of(current));
    return !folder || found ? AtPath::Stop : AtPath::Follow;
  };
  // A walk that fails (a loop, a link that cannot be read) found no descriptor on its way.
  (void)walk_links(path, up_to_descriptor);
  return found;
}

std::optional<std::string> not_handed_over(int fd) {
  if (linux::closed_at_start(fd)) return linux::closed_at_start_text(fd);
  if (!linux::open_at_start(fd)) return linux::system_text(EBADF);
  return std::nullopt;
}

Status refuse_port(const std::string& path, const struct stat& info, const std::string& port) {
  if (!is_port(info, port)) return {};
  return path_error(path, same_device_as_port_text(port));
}

}  // namespace varno_support::linux_files
