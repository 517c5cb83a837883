#include "actions/cli_scan.hpp"

#include <string_view>

namespace varno_actions {

namespace {

constexpr std::string_view kPortJoined = "--port=";

// A word of grouped short options ("-V", "-hV", "-pCOM1"): where its "p" is, when the flags
// before it are known ones, so that the rest of the word, or else the next word, is the port.
std::optional<std::size_t> short_group_port_at(const std::string& word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char letter = word[i];
    if (letter == 'p') return i;
    if (letter != 'h' && letter != 'V') return std::nullopt;  // unknown: the parser rejects it
  }
  return std::nullopt;
}

// True when a program-level option word takes the next word as the port.
bool takes_next_word(const std::string& word) {
  if (word == "--port") return true;
  if (word[1] == '-') return false;
  const std::optional<std::size_t> port_at = short_group_port_at(word);
  return port_at && *port_at + 1 == word.size();
}

}  // namespace

std::optional<std::size_t> find_subcommand_word(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return i;
    if (word.size() < 2 || word.front() != '-') return i;
    if (takes_next_word(word)) ++i;
  }
  return std::nullopt;
}

std::vector<std::string> find_port_values(std::span<const std::string> args) {
  const std::size_t end = find_subcommand_word(args).value_or(args.size());
  std::vector<std::string> values;
  for (std::size_t i = 1; i < end; ++i) {
    const std::string& word = args[i];
    if (takes_next_word(word)) {
      if (i + 1 < end) values.push_back(args[i + 1]);
      ++i;
    } else if (word.starts_with(kPortJoined)) {
      values.push_back(word.substr(kPortJoined.size()));
    } else if (word[1] != '-') {
      if (const std::optional<std::size_t> port_at = short_group_port_at(word)) {
        values.push_back(word.substr(*port_at + 1));
      }
    }
  }
  return values;
}

std::optional<std::string> find_empty_joined_value(std::span<const std::string> words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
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
      if (word == "--") {
        options_ended = true;
        continue;
      }
      if (word == "-h" || word == "--help") {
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
