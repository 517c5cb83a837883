// The LOG-filter fuzz body. The input is the filter text, a NUL, a record's target, a NUL and
// the record's message (missing parts are empty). Any filter text is taken: directives that
// cannot be read are skipped, and an expression that does not compile is ignored with one
// warning. A record is then written exactly when the filter lets its level and target through
// and its message, as the record shows it (escaped), holds a match of the expression; matching is
// linear in the message (a super-linear expression shows up as a slow input).

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "fuzz/parsers.hpp"
#include "support/log.hpp"
#include "support/log_filter.hpp"
#include "support/printable.hpp"

namespace varno_fuzz {
namespace {

namespace log = varno_support::log;
using log::Level;

constexpr std::string_view kPatternWarning = "Ignoring the message pattern in LOG: ";

std::vector<std::string_view> parts_of(std::span<const std::uint8_t> input) {
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (int i = 0; i < 2; ++i) {
    const auto nul = text.find('\0', start);
    if (nul == std::string_view::npos) break;
    parts.push_back(text.substr(start, nul - start));
    start = nul + 1;
  }
  parts.push_back(text.substr(std::min(start, text.size())));
  parts.resize(3);
  return parts;
}

void check_filter(const log::Filter& filter, std::string_view target, Findings& findings) {
  // No target gets more than the filter's most verbose level, which callers test first.
  for (std::string_view name : {target, log::kActionsTarget, log::kConnectionTarget,
                                std::string_view("varno_sim")}) {
    if (filter.level_for(name) > filter.max_level()) {
      findings.push_back(fmt::format("filter: target '{}' above the most verbose level", name));
    }
  }
  if (!filter.pattern_error().empty() && !filter.message_passes("anything")) {
    findings.push_back("filter: an expression that was ignored still filters");
  }
}

// Printable ASCII: shown in the line as it is (other characters may be shown escaped).
bool is_plain(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

Findings run_log_filter(std::span<const std::uint8_t> input) {
  Findings findings;
  const auto parts = parts_of(input);
  const std::string_view filter_text = parts[0];
  const std::string_view target = parts[1];
  const std::string_view message = parts[2];

  const log::Filter filter = log::Filter::parse(filter_text);
  check_filter(filter, target, findings);

  // The logger started with the same text: the warning, then one record of each level.
  std::vector<std::string> lines;
  log::init(filter_text, log::Style::Never,
            [&lines](std::string_view line) { lines.emplace_back(line); });
  const bool warned = !filter.pattern_error().empty() &&
                      filter.level_for(log::kActionsTarget) >= Level::Warn;
  if (lines.size() != (warned ? 1U : 0U) ||
      (warned && lines[0].find(kPatternWarning) == std::string::npos)) {
    findings.push_back(fmt::format("logger: {} lines on starting with LOG '{}'", lines.size(),
                                   filter_text));
  }
  for (const Level level : {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace}) {
    lines.clear();
    VARNO_LOG(level, target, "{}", message);
    const bool expected = level <= filter.level_for(target) &&
                          filter.message_passes(varno_support::printable(message));
    if (lines.size() != (expected ? 1U : 0U)) {
      findings.push_back(fmt::format("logger: record {} to '{}' {} written", static_cast<int>(level),
                                     target, expected ? "not" : "wrongly"));
    } else if (expected && (lines[0].back() != '\n' ||
                            (is_plain(message) && lines[0].find(message) == std::string::npos))) {
      findings.push_back("logger: a record's line does not hold its message");
    }
  }
  log_quietly(false);
  return findings;
}

}  // namespace varno_fuzz
