/*
 * Converts between UTF-16 and UTF-8 with two Windows calls each way: the first, given no buffer,
 * returns the size needed, and the second fills a string of that size.
 */
#include "support/win32/wide_text.hpp"

#include <climits>

#include "support/win32/windows_headers.hpp"

namespace varno_support::win32 {

std::string utf8_from_wide(std::wstring_view wide) {
  // The call takes its length as an int and fails on a length of 0, so empty or larger input gives
  // an empty string.
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int length = static_cast<int>(wide.size());
  const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string utf8(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), needed, nullptr, nullptr);
  return utf8;
}

std::wstring wide_from_utf8(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int length = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), needed);
  return wide;
}

}  // namespace varno_support::win32
