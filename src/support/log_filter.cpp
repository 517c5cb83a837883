#include "support/log_filter.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

// GCC 12 reports a false "may be used uninitialized" inside <regex> when optimising.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif

namespace varno_support::log {

struct Filter::Pattern {
  std::regex expression;
};

namespace {

std::string_view trim(std::string_view text) {
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// True when `target` is `prefix` itself or one of its "::" children; the empty prefix covers all.
bool covers(std::string_view prefix, std::string_view target) {
  if (prefix.empty()) return true;
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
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
      try {
        filter.pattern_ = std::make_shared<const Pattern>(Pattern{std::regex(std::string(expression))});
      } catch (const std::regex_error&) {
        // An expression that does not compile filters nothing rather than everything.
      }
    }
  }

  while (!directives.empty()) {
    const auto comma = directives.find(',');
    const std::string_view directive = trim(directives.substr(0, comma));
    directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
    if (directive.empty()) continue;

    if (const auto equals = directive.find('='); equals != std::string_view::npos) {
      const std::string_view target = trim(directive.substr(0, equals));
      const auto level = parse_level(trim(directive.substr(equals + 1)));
      if (!target.empty() && level) filter.add(std::string(target), *level);
    } else if (const auto level = parse_level(directive)) {
      filter.add({}, *level);
    }
  }

  if (filter.directives_.empty()) filter.add({}, Level::Error);
  return filter;
}

void Filter::add(std::string target, Level level) {
  // A later directive for the same target replaces the earlier one.
  const auto same = std::ranges::find(directives_, target, &Directive::target);
  if (same != directives_.end()) {
    same->level = level;
  } else {
    directives_.push_back({std::move(target), level});
  }
  max_level_ = Level::Off;
  for (const auto& d : directives_) max_level_ = std::max(max_level_, d.level);
}

Level Filter::level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& directive : directives_) {
    if (!covers(directive.target, target)) continue;
    if (best == nullptr || directive.target.size() > best->target.size()) best = &directive;
  }
  return best == nullptr ? Level::Off : best->level;
}

bool Filter::message_passes(std::string_view message) const {
  return !pattern_ || std::regex_search(message.begin(), message.end(), pattern_->expression);
}

}  // namespace varno_support::log
