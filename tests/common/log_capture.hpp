#pragma once
// The logger pointed at a test's own sink for as long as the test needs it, and a capture of the
// lines written meanwhile. The logger is silenced again afterwards, even when the test ends
// early, so that no later test writes into a sink that is gone.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/log.hpp"

namespace varno_test {

class ScopedLogSink {
 public:
  ScopedLogSink(std::string_view filter, std::function<void(std::string_view)> sink) {
    varno_support::log::init(filter, varno_support::log::Style::Never, std::move(sink));
  }
  ~ScopedLogSink() {
    varno_support::log::init("off", varno_support::log::Style::Never, [](std::string_view) {});
  }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;
};

// Records every log line written while it lives.
class LogCapture {
 public:
  explicit LogCapture(std::string_view filter)
      : sink_(filter, [this](std::string_view line) { lines_.emplace_back(line); }) {}

  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

  // Every line as one text, as standard error would have shown it.
  [[nodiscard]] std::string text() const {
    std::string all;
    for (const std::string& line : lines_) all += line;
    return all;
  }

  // The message of each line of exactly `target` (not of the targets below it), without the
  // time stamp, level and line end.
  [[nodiscard]] std::vector<std::string> messages(std::string_view target) const {
    const std::string marker = std::string(target) + "] ";
    std::vector<std::string> messages;
    for (const std::string& line : lines_) {
      const auto at = line.find(marker);
      if (at == std::string::npos) continue;
      std::string message = line.substr(at + marker.size());
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
      }
      messages.push_back(std::move(message));
    }
    return messages;
  }
  [[nodiscard]] std::vector<std::string> connection_messages() const {
    return messages(varno_support::log::kConnectionTarget);
  }
  [[nodiscard]] std::vector<std::string> action_messages() const {
    return messages(varno_support::log::kActionsTarget);
  }

 private:
  std::vector<std::string> lines_;  // before sink_, which writes into it
  ScopedLogSink sink_;
};

}  // namespace varno_test
