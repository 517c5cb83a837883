/*
 * Builds the strings and pointer arrays a child process is started with, and supports reading its
 * output against a deadline; nothing here keeps state between calls.
 */
#include "e2e/process_util.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "support/linux/system_text.hpp"

extern char** environ;

namespace varno_test {

std::string system_error(std::string_view what, int error) {
  return fmt::format("{}: {}", what, varno_support::linux::system_text(error));
}

std::vector<std::string> merged_environment(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The name keeps its "=", so an override LOG=off drops LOG=info but leaves LOG_STYLE=never.
    const std::string_view name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || o.starts_with(name);
    if (!replaced) env.emplace_back(text);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  // These point into the strings themselves, so `texts` must outlive the result and stay
  // unmodified.
  for (std::string& t : texts) result.push_back(t.data());
  result.push_back(nullptr);
  return result;
}

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Clamped because poll takes a negative time-out as waiting forever; a fraction of a millisecond
  // truncates to 0.
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

bool read_some(int fd, std::string& into) {
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t size = ::read(fd, buffer.data(), buffer.size());
    if (size < 0 && errno == EINTR) continue;
    // A read error other than EINTR ends reading just as end of file does.
    if (size <= 0) return false;
    into.append(buffer.data(), static_cast<std::size_t>(size));
    return true;
  }
}

}  // namespace varno_test
