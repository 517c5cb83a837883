#pragma once
// What the Windows file code shares: a handle closed by its scope, errors that name their path,
// and the path form that has no length limit.

#include <string>

#include "support/win32/windows_headers.hpp"

#include "support/error.hpp"
#include "support/path_error.hpp"

namespace varno_support::win32_files {

using varno_support::path_error;
// "{path}: {the system's text for `code`}".
std::unexpected<Error> path_error(const std::string& path, DWORD code);

// What a folder given where a file belongs is refused with: the same words as on Linux, where
// the system's own texts for it ("Access denied.", "The directory name is invalid.") would not
// say that the path is a folder.
inline constexpr const char* kIsAFolder = "Is a directory";
// True when `system_name` (as system_path makes it) names an existing folder.
bool is_folder(const std::wstring& system_name);

// The path as the wide file functions should get it. An absolute path too long for the classic
// limit gets the "\\?\" form (made absolute, with its "." and ".." resolved first, as that form
// takes the path verbatim); device names such as NUL and CON, and shorter paths, stay as they
// are. No buffer of fixed size is involved, so a path of any length works.
Result<std::wstring> system_path(const std::string& path);

// True when the system takes the path for a device (NUL, CON, COM1, also within a folder's path).
bool names_device(const std::string& path);

// Fails naming both when `path` names the serial port `port` (COM5, \\.\COM5, com5 and the
// other spellings the system takes for it); an empty `port` matches nothing. Windows gives a
// port no file identity to compare, so the names are compared as the system completes them.
Status refuse_port(const std::string& path, const std::string& port);

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle();

  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return handle_; }
  // Closes now, so that a failing close is seen.
  bool close();

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace varno_support::win32_files
