#pragma once
// A device opened through the D2XX library, closed when it goes out of scope: whatever step of
// setting it up fails, nothing is left open.

#include <utility>

#include "serial/win32/d2xx_api.hpp"

namespace varno_serial::win32::d2xx {

class OpenDevice {
 public:
  // Takes over `handle`, opened through `functions`.
  OpenDevice(const Functions& functions, Handle handle) : functions_(functions), handle_(handle) {}
  OpenDevice(OpenDevice&& other) noexcept
      : functions_(other.functions_), handle_(std::exchange(other.handle_, nullptr)) {}
  OpenDevice& operator=(OpenDevice&&) = delete;
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;
  ~OpenDevice() {
    if (handle_ != nullptr) functions_.close(handle_);
  }

  [[nodiscard]] Handle handle() const { return handle_; }
  [[nodiscard]] const Functions& functions() const { return functions_; }

 private:
  // A copy: the table stays valid however the library object that handed it out is moved.
  Functions functions_;
  Handle handle_;
};

}  // namespace varno_serial::win32::d2xx
