#pragma once
// The one rule for a device's name as the system opens it.

#include <string>

namespace varno_support::win32 {

// `name` in the device namespace ("COM10" as "\\.\COM10"): the form that makes COM10 and above
// openable, and is harmless below. A name already in that form stays as it is.
inline std::wstring device_namespace_path(const std::wstring& name) {
  if (name.starts_with(LR"(\\.\)")) return name;
  return LR"(\\.\)" + name;
}

}  // namespace varno_support::win32
