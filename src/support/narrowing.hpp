#pragma once
// The standard integer-narrowing error's text: what a length, count or version part that does
// not fit the number type it is converted to is reported as, wherever that conversion happens.

namespace varno_support {

inline constexpr const char* kNarrowingText = "out of range integral type conversion attempted";

}  // namespace varno_support
