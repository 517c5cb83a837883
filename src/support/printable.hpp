#pragma once
// Names and texts that come from outside (file names, port names, what a device sends) are shown
// to a terminal. Their control characters could retitle the window, hide or rewrite what follows,
// or start a line of their own; shown escaped, they are seen instead of obeyed.

#include <string>
#include <string_view>

namespace varno_support {

// `text` with each control character written out: the C0 controls and DEL as `\xNN` (ESC is
// `\x1b`), the C1 controls (U+0080 to U+009F) as `\u0080` to `\u009f`, and each byte that is not
// part of valid UTF-8 as `\xNN`. Everything else, other UTF-8 characters and backslashes
// included, is kept as it is, so that an ordinary name prints unchanged.
std::string printable(std::string_view text);

}  // namespace varno_support
