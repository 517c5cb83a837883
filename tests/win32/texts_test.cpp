/*
 * Checks the texts made from Windows error codes and the conversion between UTF-8 and wide
 * strings, including what comes out when a code has no text or the bytes are not valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "support/win32/system_text.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_test {
namespace {

using varno_support::win32::system_text;
using varno_support::win32::utf8_from_wide;
using varno_support::win32::wide_from_utf8;

TEST(SystemText, IsOneLineWithoutTheTrailingLineBreak) {
  // The wording differs between Windows versions; the shape does not.
  for (DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                     DWORD{ERROR_INVALID_HANDLE}, DWORD{ERROR_GEN_FAILURE}}) {
    const std::string text = system_text(code);
    // Fatal, because back() below must not be called on an empty string.
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_FALSE(std::iswspace(static_cast<wint_t>(text.back()))) << code << ": " << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << code << ": " << text;
  }
}

TEST(SystemText, NamesTheCodeWhenTheSystemHasNoText) {
  // 0x20001234 has bit 29 set, which Windows reserves for applications' own codes, so the number
  // is given in decimal instead.
  EXPECT_EQ(system_text(0x2000'1234u), "Windows error 536875572");
}

TEST(WideText, RoundTripsEveryPlane) {
  // Characters of one, two, three and four bytes; the last becomes a surrogate pair in Windows'
  // 16-bit wchar_t.
  const std::string utf8 = "COM3 \xC3\xA6\xC3\xB8\xC3\xA5 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  const std::wstring wide = wide_from_utf8(utf8);
  EXPECT_EQ(wide, L"COM3 \u00e6\u00f8\u00e5 \u65e5\u672c \U0001F600");
  EXPECT_EQ(utf8_from_wide(wide), utf8);
  EXPECT_EQ(utf8_from_wide(L""), "");
  EXPECT_EQ(wide_from_utf8(""), L"");
}

TEST(WideText, InvalidUtf8BecomesReplacementCharacters) {
  // The literal is split because b is a hex digit and would otherwise join the \xFF escape.
  EXPECT_EQ(wide_from_utf8("a\xFF" "b"), L"a\uFFFDb");
}

}  // namespace
}  // namespace varno_test
