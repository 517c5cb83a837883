#pragma once
// The words after `get` and `set` that name what is read or written: the settings' own names
// (`kOptions`), and besides them the pins, the contact modes and the set-point tables. The
// planning of get and set recognises the words by these constants, and the shell completion is
// made from the lists below at build time, so that it offers what the program takes.

#include <string_view>
#include <vector>

namespace varno_actions::setting_words {

inline constexpr std::string_view kInputPin = "di";
inline constexpr std::string_view kOutputPin = "do";
inline constexpr std::string_view kInputContact = "di-contact";
inline constexpr std::string_view kOutputContact = "do-contact";
inline constexpr std::string_view kBrightnessSetpoint = "brightness-setpoint";
inline constexpr std::string_view kEquidistantSetpoint = "equidistant-setpoint";

// The first words `get` takes: every setting, the pins, the contact modes, the tables, and the
// word that asks for the settings' help.
std::vector<std::string_view> get_first_words();

// The first words `set` takes: the same but the input pins, which are read only.
std::vector<std::string_view> set_first_words();

}  // namespace varno_actions::setting_words
