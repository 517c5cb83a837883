// Prints the first words of get and set as the bash completion's two word lists, one shell
// assignment a line, so that the completion is made from the lists the program itself takes.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "actions/setting_words.hpp"

namespace {

// Setting names are lower-case letters, digits and hyphens: nothing in them needs quoting
// inside single quotes.
void print_words(std::string_view variable, const std::vector<std::string_view>& words) {
  std::string line(variable);
  line += "='";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    line += words[i];
  }
  line += "'\n";
  std::fputs(line.c_str(), stdout);
}

}  // namespace

int main() {
  namespace words = varno_actions::setting_words;
  print_words("_varno_tool_get_words", words::get_first_words());
  print_words("_varno_tool_set_words", words::set_first_words());
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}
