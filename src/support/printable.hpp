#pragma once
// Names and texts that come from outside (file names, port names, what a device sends) are shown
// to a terminal. Their control characters could retitle the window, hide or rewrite what follows,
// or start a line of their own; shown escaped, they are seen instead of obeyed.
//
// The rule: every report and log text is escaped where it is written. The error report escapes
// each message of the chain, the log record its message, and the command line's refusals their
// message, so a message built from a name needs (and should do) nothing itself: a new message
// cannot forget it. What those writers add themselves (the report's "Caused by:" layout, a log
// record's brackets and colours, a refusal's hint, the progress line's redraw) is theirs and is
// never escaped. Escaping is idempotent (backslashes are kept), so a text escaped earlier comes
// out the same. Each of those messages is one line: a line break in it is escaped like every
// other control character, so that a name can never start a line that looks like a record, a
// report or a refusal of its own.

#include <string>
#include <string_view>

namespace varno_support {

// `text` with each control character written out: the C0 controls and DEL as `\xNN` (ESC is
// `\x1b`), the C1 controls (U+0080 to U+009F) as `\u0080` to `\u009f`, and each byte that is not
// part of valid UTF-8 as `\xNN`. Everything else, other UTF-8 characters and backslashes
// included, is kept as it is, so that an ordinary name prints unchanged.
std::string printable(std::string_view text);

}  // namespace varno_support
