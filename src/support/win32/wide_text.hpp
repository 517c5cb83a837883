#pragma once
// Windows speaks UTF-16; the rest of the program speaks UTF-8. Invalid sequences become U+FFFD
// rather than failing: these texts are names, paths, arguments and messages, never data.

#include <string>
#include <string_view>

namespace varno_support::win32 {

std::string utf8_from_wide(std::wstring_view wide);
std::wstring wide_from_utf8(std::string_view utf8);

}  // namespace varno_support::win32
