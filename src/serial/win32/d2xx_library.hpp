#pragma once
// FTDI's D2XX library, loaded at run time from the system folder only: never from the current
// folder, the program's folder or PATH, where anyone could plant a library of that name.

#include "serial/win32/d2xx_api.hpp"
#include "support/error.hpp"

namespace varno_serial::win32::d2xx {

class Library {
 public:
  // Loads System32\ftd2xx.dll and finds every entry point of Functions; the error says which
  // step failed (no library, a missing function).
  static varno_support::Result<Library> load();

  // Functions that are part of this program already (a test's own table): nothing is loaded,
  // and nothing is unloaded at the end.
  static Library linked(const Functions& functions) { return Library(nullptr, functions); }

  // Whether System32\ftd2xx.dll is there, without loading it.
  static bool installed();

  Library(Library&& other) noexcept;
  Library& operator=(Library&&) = delete;
  Library(const Library&) = delete;
  ~Library();

  [[nodiscard]] const Functions& functions() const { return functions_; }

 private:
  Library(HMODULE module, const Functions& functions) : module_(module), functions_(functions) {}
  HMODULE module_;
  Functions functions_;
};

}  // namespace varno_serial::win32::d2xx
