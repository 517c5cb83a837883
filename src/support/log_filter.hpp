#pragma once
// The LOG filter: comma-separated directives, each a level for every target ("debug") or a level
// for one target and its "::" children ("varno_actions::connection=trace"), optionally followed by
// "/" and a regular expression that a message must contain. The most specific (longest) target
// directive wins; a directive that cannot be read is skipped so that a typo never stops the program.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

 private:
  struct Directive {
    std::string target;  // empty: every target
    Level level;
  };

  struct Pattern;  // the compiled expression; <regex> stays inside the filter's source

  void add(std::string target, Level level);

  std::vector<Directive> directives_;
  std::shared_ptr<const Pattern> pattern_;
  Level max_level_ = Level::Off;
};

}  // namespace varno_support::log
