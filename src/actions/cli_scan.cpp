/*
 * Sorts the words of a command line by their shape, without converting a value or keeping state
 * between calls. Two scans take the whole line and start at index 1, past the program name: one
 * finds where the subcommand begins, the other finds a long option joined to an empty value. The
 * third takes just the words after `get` or `set` and starts at its first word.
 */
#include "actions/cli_scan.hpp"

namespace varno_actions {

namespace {

// A word of grouped short options ("-V", "-hV", "-pCOM1"): true when it ends in "p" and so takes
// the next word as the port.
bool short_group_takes_next_word(const std::string& word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char letter = word[i];
    // In "-Vp" the p is last, so the port is the next word; in "-pCOM1" the rest of the word is
    // the port and its letters are not checked as flags.
    if (letter == 'p') return i + 1 == word.size();
    if (letter != 'h' && letter != 'V') return false;  // unknown: the parser rejects the word
  }
  return false;
}

}  // namespace

std::optional<std::size_t> find_subcommand_word(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") return i;
    if (word.size() < 2 || word.front() != '-') return i;
    // Steps over the port, so "varno-tool --port get set" gives 3, not 2. When the port is
    // missing, the index passes the end and the result is nothing.
    if (word == "--port" || (word[1] != '-' && short_group_takes_next_word(word))) ++i;
  }
  return std::nullopt;
}

std::optional<std::string> find_empty_joined_value(std::span<const std::string> words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") break;
    // The first '=' must also be the last character, so "--offset=" matches but "--a=b=" does not;
    // the size test leaves out a bare "--=".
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
