#include "actions/help_check.hpp"

#include "actions/cli_words.hpp"
#include "actions/help_texts.hpp"

namespace varno_actions {

std::optional<HelpTopic> find_help_request(std::span<const std::string> args) {
  using cli_words::kGet;
  using cli_words::kSet;
  static_assert(kGet.size() == kSet.size());
  bool get_seen = false;
  bool set_seen = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A word of their length only ever raises a flag: `get set help` and `set get help` both
    // show the get text, and a stray `foo` never hides an earlier `get`.
    if (arg.size() == kGet.size()) {
      if (arg == kGet) {
        get_seen = true;
      } else if (arg == kSet) {
        set_seen = true;
      }
      continue;
    }
    if (!get_seen && !set_seen) continue;
    if (arg == cli_words::kHelp.long_name || arg == cli_words::kHelpWord) {
      return get_seen ? HelpTopic::Get : HelpTopic::Set;
    }
  }
  return std::nullopt;
}

std::string_view help_text(HelpTopic topic) {
  return topic == HelpTopic::Get ? kGetHelpText : kSetHelpText;
}

bool check_and_print_help_from_args(std::span<const std::string> args, std::ostream& out) {
  const std::optional<HelpTopic> topic = find_help_request(args);
  if (!topic) return false;
  const std::string_view text = help_text(*topic);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return true;
}

}  // namespace varno_actions
