/*
 * Turns a Windows error code into one line of UTF-8. The system allocates and fills the message,
 * LocalText frees it, and the text is then trimmed at the end, joined into one line and converted,
 * with a numbered fallback when nothing remains.
 */
#include "support/win32/system_text.hpp"

#include <string>
#include <string_view>

#include "support/win32/wide_text.hpp"

namespace varno_support::win32 {

namespace {

// Frees what FormatMessageW allocated, on every path.
class LocalText {
 public:
  LocalText() = default;
  ~LocalText() {
    if (text_ != nullptr) ::LocalFree(text_);
  }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;
  wchar_t** out() { return &text_; }
  [[nodiscard]] const wchar_t* get() const { return text_; }

 private:
  wchar_t* text_ = nullptr;
};

}  // namespace

std::string system_text(DWORD error_code) {
  LocalText text;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error_code, 0, reinterpret_cast<wchar_t*>(text.out()), 0, nullptr);
  // On failure the length is 0 and the pointer is still null, so the view is empty and the
  // fallback below answers.
  std::wstring_view wide(text.get() != nullptr ? text.get() : L"", length);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                           wide.back() == L'\t')) {
    wide.remove_suffix(1);
  }
  if (wide.empty()) return "Windows error " + std::to_string(error_code);
  // Some of the system's texts run over two lines; a report shows each message on one.
  std::wstring one_line;
  one_line.reserve(wide.size());
  for (const wchar_t c : wide) {
    const bool line_break = c == L'\r' || c == L'\n';
    // A CR LF pair becomes one space: CR is pushed as a space, then LF is skipped because the line
    // already ends in one.
    if (line_break && !one_line.empty() && one_line.back() == L' ') continue;
    one_line.push_back(line_break ? L' ' : c);
  }
  return utf8_from_wide(one_line);
}

}  // namespace varno_support::win32
