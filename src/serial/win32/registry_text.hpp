#pragma once
// The text of a registry string value (REG_SZ). Its data may or may not carry the terminating
// null, may carry more than one, and its size is in bytes: the text ends at the first null or
// at the end of the data, whichever comes first.

#include <optional>
#include <string>
#include <string_view>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

// The text in the first `byte_count` bytes of `data`, which the registry filled.
std::wstring_view registry_text(std::wstring_view data, DWORD byte_count);

// The text of string value `name` of `key`; none when it is missing, of another type, or longer
// than `most_bytes`.
std::optional<std::wstring> read_registry_text(HKEY key, const wchar_t* name, DWORD most_bytes);

}  // namespace varno_serial::win32
