#include "actions/cli_scan.hpp"

#include <algorithm>
#include <string_view>

#include "actions/cli_words.hpp"

namespace varno_actions {

namespace {

using cli_words::kEndOfOptions;
using cli_words::kGlobalOptions;
using cli_words::kHelp;
using cli_words::kPort;

// The port is the one program-level option that takes a value, so a word that takes the next
// word as its value gives the port.
static_assert(std::ranges::count_if(kGlobalOptions, &cli_words::GlobalOption::takes_value) == 1);
static_assert(kPort.takes_value);

// The global option whose short name is `letter`, if one is.
const cli_words::GlobalOption* with_letter(char letter) {
  const auto found = std::ranges::find(kGlobalOptions, letter, &cli_words::GlobalOption::letter);
  return letter == '\0' || found == kGlobalOptions.end() ? nullptr : &*found;
}

// A word of grouped short options ("-V", "-hV", "-pCOM1"): where its option that takes a value
// is, when the flags before it are known ones, so that the rest of the word, or else the next
// word, is that value.
std::optional<std::size_t> short_group_value_at(const std::string& word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const cli_words::GlobalOption* option = with_letter(word[i]);
    if (option == nullptr) return std::nullopt;  // unknown: the parser rejects the word
    if (option->takes_value) return i;
  }
  return std::nullopt;
}

// A long option that takes a value written apart from it ("--port" "COM1").
bool long_option_takes_next_word(const std::string& word) {
  return std::ranges::any_of(kGlobalOptions, [&word](const cli_words::GlobalOption& option) {
    return option.takes_value && word == option.long_name;
  });
}

// True when a program-level option word takes the next word as its value.
bool takes_next_word(const std::string& word) {
  if (word[1] == '-') return long_option_takes_next_word(word);
  const std::optional<std::size_t> value_at = short_group_value_at(word);
  return value_at && *value_at + 1 == word.size();
}

}  // namespace

std::optional<std::size_t> find_subcommand_word(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == kEndOfOptions) return i;
    if (word.size() < 2 || word.front() != '-') return i;
    if (takes_next_word(word)) ++i;
  }
  return std::nullopt;
}

std::vector<std::string> find_port_values(std::span<const std::string> args) {
  const std::string port_joined = std::string{kPort.long_name} + "=";
  const std::size_t end = find_subcommand_word(args).value_or(args.size());
  std::vector<std::string> values;
  for (std::size_t i = 1; i < end; ++i) {
    const std::string& word = args[i];
    if (takes_next_word(word)) {
      if (i + 1 < end) values.push_back(args[i + 1]);
      ++i;
    } else if (word.starts_with(port_joined)) {
      values.push_back(word.substr(port_joined.size()));
    } else if (word[1] != '-') {
      if (const std::optional<std::size_t> port_at = short_group_value_at(word)) {
        values.push_back(word.substr(*port_at + 1));
      }
    }
  }
  return values;
}

std::optional<std::string> find_empty_joined_value(std::span<const std::string> words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == kEndOfOptions) break;
    if (word.size() > 3 && word.starts_with("--") && word.find('=') == word.size() - 1) {
      return word;
    }
  }
  return std::nullopt;
}

SubcommandWords read_subcommand_words(std::span<const std::string> words) {
  SubcommandWords result;
  bool options_ended = false;
  for (const std::string& word : words) {
    if (!options_ended) {
      if (word == kEndOfOptions) {
        options_ended = true;
        continue;
      }
      if (word == cli_words::short_name(kHelp) || word == kHelp.long_name) {
        return SubcommandWords{SubcommandWords::Kind::Help, {}, {}};
      }
      if (word.size() > 1 && word.front() == '-') {
        return SubcommandWords{SubcommandWords::Kind::Unexpected, {}, word};
      }
    }
    result.values.push_back(word);
  }
  return result;
}

}  // namespace varno_actions
