#pragma once
// The LOG filter: comma-separated directives, each a level for every target ("debug"), a level
// for one target and its "::" children ("varno_actions::connection=trace"), or a bare target
// ("varno_actions"), which lets every level of that target and its children through. The list may
// be followed by "/" and a regular expression that a message must contain. The most specific
// (longest) target directive wins; a directive that cannot be read is skipped, and an expression
// that does not compile is ignored, so that a typo never stops the program.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/log.hpp"

namespace varno_support::log {

std::optional<Level> parse_level(std::string_view name);

class Filter {
 public:
  // A filter without any usable directive lets errors through and nothing else.
  static Filter parse(std::string_view text);

  // The most verbose level any directive allows: a cheap first test for every record.
  [[nodiscard]] Level max_level() const { return max_level_; }

  // The level the most specific matching directive allows for `target` (Off when none matches).
  [[nodiscard]] Level level_for(std::string_view target) const;

  // True when the message holds a match of the filter's expression (or there is none).
  [[nodiscard]] bool message_passes(std::string_view message) const;

  // Why the expression after "/" was ignored; empty when it compiled or there was none.
  [[nodiscard]] const std::string& pattern_error() const { return pattern_error_; }

 private:
  struct Pattern;  // the compiled expression; the matching library stays inside the filter's source

  // Target ("" for every target) to level; a later directive for a target replaces an earlier one.
  std::map<std::string, Level, std::less<>> levels_;
  std::shared_ptr<const Pattern> pattern_;
  std::string pattern_error_;
  Level max_level_ = Level::Off;
};

}  // namespace varno_support::log
