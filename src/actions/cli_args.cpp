#include "actions/cli_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "actions/cli_refusal.hpp"
#include "actions/cli_values.hpp"

namespace varno_actions {

std::optional<ParseExit> refuse_unknown_word(const Grammar& grammar) {
  // A "--" that ended a subcommand's options is kept aside too, but it was understood.
  const std::vector<std::string> kept = grammar.app.remaining(true);
  const auto unknown = std::ranges::find_if(kept, [](const std::string& w) { return w != "--"; });
  if (unknown == kept.end()) return std::nullopt;
  const std::string& word = *unknown;
  if (word.starts_with('-')) {
    return usage_failure(fmt::format("The following argument was not expected: {}", word));
  }
  return usage_failure(fmt::format("The subcommand '{}' wasn't recognized", word));
}

std::optional<std::string> unexpected_words(const CLI::App& app) {
  for (const CLI::App* sub : app.get_subcommands()) {
    const std::vector<std::string> kept = sub->remaining(false);
    if (kept.empty()) continue;
    return fmt::format("The following {} not expected: {}",
                       kept.size() > 1 ? "arguments were" : "argument was", fmt::join(kept, " "));
  }
  return std::nullopt;
}

// The values were checked while parsing, so reading them again cannot fail.
ParseOutcome build_args(Grammar& g) {
  if (auto refused = refuse_unknown_word(g)) return std::move(*refused);
  const std::vector<CLI::App*> chosen = g.app.get_subcommands();
  if (chosen.empty()) return usage_failure("A subcommand is required but one was not provided.");

  Args args{Port(std::move(g.port)), g.deprecated_crc, VersionAction{}};
  const CLI::App* sub = chosen.front();
  if (sub == g.flash) {
    args.action = FlashAction{std::move(g.flash_binary), *parse_offset(g.flash_offset_text),
                              *parse_flash_chunk_size(g.flash_chunk_size_text), g.flash_verify};
  } else if (sub == g.get) {
    args.action = GetAction{std::move(g.get_args)};
  } else if (sub == g.set) {
    args.action = SetAction{std::move(g.set_args)};
  } else if (sub == g.read_flash) {
    const std::uint32_t offset = *parse_offset(g.read_offset_text);
    const std::size_t length = *parse_length(g.read_length_text);
    // The MCU's addresses are 32-bit: a range running past the last one cannot be read.
    if (length - 1 > kMaxFlashAddress - offset) {
      return usage_failure(fmt::format(
          "--length: invalid value '{}': {} bytes from offset {} pass the end of the 32-bit "
          "address space",
          g.read_length_text, length, offset));
    }
    args.action = ReadFlashAction{std::move(g.read_output_text), length, offset,
                                  *parse_read_flash_chunk_size(g.read_chunk_size_text)};
  }
  return args;
}

}  // namespace varno_actions
