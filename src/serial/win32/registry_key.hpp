#pragma once
// An open registry key, closed when it goes out of scope.

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32 {

class RegistryKey {
 public:
  // Takes over `key`, which may be null (nothing to close).
  explicit RegistryKey(HKEY key) : key_(key) {}
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  [[nodiscard]] HKEY get() const { return key_; }

 private:
  HKEY key_;
};

}  // namespace varno_serial::win32
