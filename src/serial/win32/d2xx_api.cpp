/*
 * Turns a D2XX status number into text for error messages, from a fixed table of names or, past
 * its end, as the bare number.
 */
#include "serial/win32/d2xx_api.hpp"

#include <array>

#include <fmt/format.h>

namespace varno_serial::win32::d2xx {

std::string status_text(Status status) {
  // The position is the status number, so the order must hold: index 4 gives "FT_IO_ERROR (4)", in
  // step with kIoError.
  static constexpr std::array<const char*, 20> kNames{
      "FT_OK",
      "FT_INVALID_HANDLE",
      "FT_DEVICE_NOT_FOUND",
      "FT_DEVICE_NOT_OPENED",
      "FT_IO_ERROR",
      "FT_INSUFFICIENT_RESOURCES",
      "FT_INVALID_PARAMETER",
      "FT_INVALID_BAUD_RATE",
      "FT_DEVICE_NOT_OPENED_FOR_ERASE",
      "FT_DEVICE_NOT_OPENED_FOR_WRITE",
      "FT_FAILED_TO_WRITE_DEVICE",
      "FT_EEPROM_READ_FAILED",
      "FT_EEPROM_WRITE_FAILED",
      "FT_EEPROM_ERASE_FAILED",
      "FT_EEPROM_NOT_PRESENT",
      "FT_EEPROM_NOT_PROGRAMMED",
      "FT_INVALID_ARGS",
      "FT_NOT_SUPPORTED",
      "FT_OTHER_ERROR",
      "FT_DEVICE_LIST_NOT_READY",
  };
  // 19 is the last named status; 20 becomes "status 20".
  if (status < kNames.size()) return fmt::format("{} ({})", kNames[status], status);
  return fmt::format("status {}", status);
}

}  // namespace varno_serial::win32::d2xx
