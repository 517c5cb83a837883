#include "support/log_filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <utility>

#include <re2/re2.h>

#include "support/text_compare.hpp"

namespace varno_support::log {

// RE2 matches in time linear in the message, builds no recursion from the pattern and bounds the
// memory a compiled pattern may take, so no LOG value can hang or crash the program.
struct Filter::Pattern {
  explicit Pattern(std::string_view text, const RE2::Options& options)
      : expression(re2::StringPiece(text.data(), text.size()), options) {}
  RE2 expression;
};

namespace {

constexpr std::int64_t kMaxPatternMemory = 1 << 20;

// Enough of the library's complaint to name the fault; it may quote the rest of a huge pattern.
constexpr std::size_t kMaxPatternErrorLength = 120;

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// A target is a name of letters, digits and underscores, or several joined by "::".
bool is_target_name(std::string_view text) {
  while (true) {
    const std::size_t end = std::min(text.find("::"), text.size());
    const std::string_view part = text.substr(0, end);
    if (part.empty()) return false;
    const auto is_name_char = [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    if (!std::ranges::all_of(part, is_name_char)) return false;
    if (end == text.size()) return true;
    text.remove_prefix(end + 2);
  }
}

std::string shortened(std::string text) {
  if (text.size() > kMaxPatternErrorLength) {
    text.resize(kMaxPatternErrorLength);
    text += "...";
  }
  return text;
}

}  // namespace

std::optional<Level> parse_level(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Level>, 6> kNames{{
      {"off", Level::Off},
      {"error", Level::Error},
      {"warn", Level::Warn},
      {"info", Level::Info},
      {"debug", Level::Debug},
      {"trace", Level::Trace},
  }};
  for (const auto& [text, level] : kNames) {
    if (equals_ignoring_case(name, text)) return level;
  }
  return std::nullopt;
}

Filter Filter::parse(std::string_view text) {
  Filter filter;
  std::string_view directives = text;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    directives = text.substr(0, slash);
    const std::string_view expression = text.substr(slash + 1);
    if (!expression.empty()) {
      RE2::Options options;
      options.set_log_errors(false);  // the caller reports the error once, as a log record
      // Matching costs up to the message's length times the compiled size, so the size is kept to
      // what a hand-written filter needs (tens of thousands of steps): a record then costs at most
      // milliseconds, where the library's default would allow a 100,000-character pattern that
      // takes minutes on a long message.
      options.set_max_mem(kMaxPatternMemory);
      auto pattern = std::make_shared<const Pattern>(expression, options);
      if (pattern->expression.ok()) {
        filter.pattern_ = std::move(pattern);
      } else {
        // An expression that does not compile filters nothing rather than everything.
        filter.pattern_error_ = shortened(pattern->expression.error());
      }
    }
  }

  const auto set = [&filter](std::string_view target, Level level) {
    filter.levels_.insert_or_assign(std::string(target), level);
  };
  while (!directives.empty()) {
    const auto comma = directives.find(',');
    const std::string_view directive = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (directive.empty()) continue;

    if (const auto equals = directive.find('='); equals != std::string_view::npos) {
      const std::string_view target = trim(directive.substr(0, equals));
      const auto level = parse_level(trim(directive.substr(equals + 1)));
      if (!target.empty() && level) set(target, *level);
    } else if (const auto level = parse_level(directive)) {
      set({}, *level);
    } else if (is_target_name(directive)) {
      // A bare target: every level of that target and its children.
      set(directive, Level::Trace);
    }
  }

  if (filter.levels_.empty()) set({}, Level::Error);
  for (const auto& [target, level] : filter.levels_) {
    filter.max_level_ = std::max(filter.max_level_, level);
  }
  return filter;
}

Level Filter::level_for(std::string_view target) const {
  // The target itself, then each "::" parent, then the directive for every target.
  while (true) {
    if (const auto found = levels_.find(target); found != levels_.end()) return found->second;
    if (target.empty()) return Level::Off;
    const auto parent_end = target.rfind("::");
    target = parent_end == std::string_view::npos ? std::string_view{}
                                                  : target.substr(0, parent_end);
  }
}

bool Filter::message_passes(std::string_view message) const {
  return !pattern_ ||
         RE2::PartialMatch(re2::StringPiece(message.data(), message.size()), pattern_->expression);
}

}  // namespace varno_support::log
