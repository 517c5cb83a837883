#include "actions/cli_scan.hpp"

#include <algorithm>

#include "actions/cli_words.hpp"

namespace varno_actions {

namespace {

using cli_words::kEndOfOptions;
using cli_words::kGlobalOptions;
using cli_words::kHelp;

// The global option whose short name is `letter`, if one is.
const cli_words::GlobalOption* with_letter(char letter) {
  const auto found = std::ranges::find(kGlobalOptions, letter, &cli_words::GlobalOption::letter);
  return letter == '\0' || found == kGlobalOptions.end() ? nullptr : &*found;
}

// A word of grouped short options ("-V", "-hV", "-pCOM1"): true when its last letter is an
// option that takes a value, which is then the next word.
bool short_group_takes_next_word(const std::string& word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const cli_words::GlobalOption* option = with_letter(word[i]);
    if (option == nullptr) return false;  // unknown: the parser rejects the word
    if (option->takes_value) return i + 1 == word.size();
  }
  return false;
}

// A long option that takes a value written apart from it ("--port" "COM1").
bool long_option_takes_next_word(const std::string& word) {
  return std::ranges::any_of(kGlobalOptions, [&word](const cli_words::GlobalOption& option) {
    return option.takes_value && word == option.long_name;
  });
}

}  // namespace

std::optional<std::size_t> find_subcommand_word(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == kEndOfOptions) return i;
    if (word.size() < 2 || word.front() != '-') return i;
    if (word[1] == '-' ? long_option_takes_next_word(word) : short_group_takes_next_word(word)) {
      ++i;
    }
  }
  return std::nullopt;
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
