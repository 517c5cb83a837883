#include "actions/setting_words.hpp"

#include "actions/cli_words.hpp"
#include "protocol/mcu_option.hpp"

namespace varno_actions::setting_words {

namespace {

std::vector<std::string_view> first_words(bool with_input_pin) {
  std::vector<std::string_view> words;
  for (const varno_protocol::OptionRow& row : varno_protocol::kOptions) words.push_back(row.name);
  if (with_input_pin) words.push_back(kInputPin);
  for (std::string_view word : {kOutputPin, kInputContact, kOutputContact, kBrightnessSetpoint,
                                kEquidistantSetpoint, cli_words::kHelpWord}) {
    words.push_back(word);
  }
  return words;
}

}  // namespace

std::vector<std::string_view> get_first_words() { return first_words(true); }

std::vector<std::string_view> set_first_words() { return first_words(false); }

}  // namespace varno_actions::setting_words
