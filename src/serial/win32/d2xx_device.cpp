#include "serial/win32/d2xx_device.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "serial/win32/transfer_limits.hpp"
#include "support/text_compare.hpp"

namespace varno_serial::win32 {

using varno_support::equals_ignoring_case;
using varno_support::fail;
using varno_support::forward_error;
using varno_support::Result;
using varno_support::Status;

namespace {

// More devices than any machine has on its USB buses: a list that claims more is not walked.
constexpr DWORD kMostDevices = 256;

std::string refused(const char* function, d2xx::Status status) {
  return fmt::format("{} failed with {}", function, d2xx::status_text(status));
}

Status check(const char* function, d2xx::Status status) {
  if (status != d2xx::kOk) return fail(refused(function, status));
  return {};
}

// One entry of the driver's device list.
struct Listed {
  DWORD flags = 0;
  DWORD location = 0;
  std::string serial;
};

std::optional<Listed> listed_device(const d2xx::Functions& functions, DWORD index) {
  Listed entry;
  DWORD type = 0;
  DWORD id = 0;
  std::array<char, d2xx::kSerialNumberSize + 1> serial{};
  std::array<char, d2xx::kDescriptionSize + 1> description{};
  d2xx::Handle handle = nullptr;
  if (functions.get_device_info_detail(index, &entry.flags, &type, &id, &entry.location,
                                       serial.data(), description.data(), &handle) != d2xx::kOk) {
    return std::nullopt;
  }
  // The buffers have one byte more than the library fills: always terminated.
  entry.serial = std::string(serial.data(), std::ranges::find(serial, '\0'));
  return entry;
}

// Every device the driver lists now.
Result<std::vector<Listed>> device_list(const d2xx::Functions& f) {
  DWORD count = 0;
  if (auto s = check("FT_CreateDeviceInfoList", f.create_device_info_list(&count)); !s) {
    return forward_error(s);
  }
  std::vector<Listed> listed;
  for (DWORD index = 0; index < std::min(count, kMostDevices); ++index) {
    if (auto entry = listed_device(f, index)) listed.push_back(std::move(*entry));
  }
  return listed;
}

UCHAR parity_of(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return d2xx::kParityOdd;
    case Parity::Even:
      return d2xx::kParityEven;
    case Parity::None:
      break;
  }
  return d2xx::kParityNone;
}

USHORT flow_of(FlowControl flow_control) {
  switch (flow_control) {
    case FlowControl::RtsCts:
      return d2xx::kFlowRtsCts;
    case FlowControl::XonXoff:
      return d2xx::kFlowXonXoff;
    case FlowControl::None:
      break;
  }
  return d2xx::kFlowNone;
}

// `config`, the time-outs and purges, as the COM path sets a port up.
Status set_up_line(const d2xx::Functions& f, d2xx::Handle handle, const LineConfig& config,
                   std::chrono::milliseconds read_timeout) {
  // The chip frames 7 or 8 data bits, and the functions this program loads can only raise the
  // modem lines.
  if ((config.data_bits != 7 && config.data_bits != 8) || !config.raise_dtr_and_rts) {
    return fail("the adapter's D2XX driver cannot set " + line_config_text(config));
  }
  const ULONG timeout_ms = driver_timeout_ms(read_timeout);
  if (auto s = check("FT_SetBaudRate", f.set_baud_rate(handle, config.baud_rate)); !s) return s;
  const UCHAR stop_bits = config.stop_bits == StopBits::Two ? d2xx::kStopBits2 : d2xx::kStopBits1;
  if (auto s = check("FT_SetDataCharacteristics",
                     f.set_data_characteristics(handle, config.data_bits, stop_bits,
                                                parity_of(config.parity)));
      !s) {
    return s;
  }
  if (auto s = check("FT_SetFlowControl",
                     f.set_flow_control(handle, flow_of(config.flow_control), d2xx::kXon, d2xx::kXoff));
      !s) {
    return s;
  }
  if (auto s = check("FT_SetDtr", f.set_dtr(handle)); !s) return s;
  if (auto s = check("FT_SetRts", f.set_rts(handle)); !s) return s;
  if (auto s = check("FT_SetTimeouts", f.set_timeouts(handle, timeout_ms, timeout_ms)); !s) {
    return s;
  }
  return check("FT_Purge", f.purge(handle, d2xx::kPurgeReceive | d2xx::kPurgeTransmit));
}

// Sets the chip's latency timer to 1 ms, or 2 where it refuses 1 (the documented least).
// Returns the value now set.
Result<std::uint8_t> lower_latency(const d2xx::Functions& f, d2xx::Handle handle) {
  d2xx::Status status = d2xx::kOk;
  for (const std::uint8_t ms : {1, 2}) {
    status = f.set_latency_timer(handle, ms);
    if (status == d2xx::kOk) return ms;
  }
  return fail(refused("FT_SetLatencyTimer", status));
}

// The device opened, or the reason it was not, for the log.
Result<d2xx::OpenDevice> open_confirmed(const d2xx::Functions& f, const Listed& entry, long wanted) {
  d2xx::Handle handle = nullptr;
  // The location names the USB port the adapter is plugged into: unique even among adapters
  // that share a serial number.
  auto* location = reinterpret_cast<PVOID>(static_cast<std::uintptr_t>(entry.location));
  if (auto s = check("FT_OpenEx", f.open_ex(location, d2xx::kOpenByLocation, &handle)); !s) {
    return forward_error(s);
  }
  d2xx::OpenDevice device(f, handle);
  LONG number = -1;
  const d2xx::Status status = f.get_com_port_number(handle, &number);
  if (status != d2xx::kOk) return fail(refused("FT_GetComPortNumber", status));
  if (number < 0) return fail(fmt::format("the adapter {} has no COM port", entry.serial));
  if (number != wanted) return fail(fmt::format("the adapter {} is COM{}", entry.serial, number));
  return device;
}

// Finds, opens and confirms the adapter that is COM`wanted`. Of the registry's entries for the
// port, the one whose serial the driver lists is the adapter plugged in: the others are what
// Windows keeps of adapters once used on the same port.
Result<d2xx::OpenDevice> open_adapter(const d2xx::Functions& f, const std::vector<FtdiDevice>& entries,
                                      long wanted) {
  std::vector<std::string> all_serials;
  for (const FtdiDevice& entry : entries) {
    std::ranges::copy(serial_candidates(entry.device), std::back_inserter(all_serials));
  }
  if (all_serials.empty()) {
    std::vector<std::string> keys;
    for (const FtdiDevice& entry : entries) keys.push_back(entry.device);
    return fail(fmt::format("the key {} holds no serial number", fmt::join(keys, " or ")));
  }
  auto list = device_list(f);
  if (!list) return forward_error(list);
  const std::vector<Listed>& listed = *list;
  std::optional<std::string> reason;
  for (const FtdiDevice& entry : entries) {
    // The serial as the registry gives it first: on a multi-channel chip it names the channel.
    for (const std::string& serial : serial_candidates(entry.device)) {
      for (const Listed& device : listed) {
        if (!equals_ignoring_case(device.serial, serial)) continue;
        if ((device.flags & d2xx::kFlagOpened) != 0) {
          reason = fmt::format("the adapter {} is open in another program", device.serial);
          continue;
        }
        if (entry.timer_ms && *entry.timer_ms <= kLowEnoughTimerMs) {
          return fail(timer_low_already_text(*entry.timer_ms));
        }
        auto opened = open_confirmed(f, device, wanted);
        if (opened) return opened;
        reason = opened.error().message();
      }
    }
  }
  if (reason) return fail(*reason);
  // The library gives neither serial number nor location of a device open in another process:
  // the adapter may well be one of those.
  const auto open_elsewhere = std::ranges::count_if(listed, [](const Listed& device) {
    return (device.flags & d2xx::kFlagOpened) != 0 && device.serial.empty();
  });
  if (open_elsewhere == 1) {
    return fail(fmt::format(
        "an adapter the driver lists is open in another program, which hides its serial number; "
        "no other has serial number {}",
        fmt::join(all_serials, " or ")));
  }
  if (open_elsewhere > 1) {
    return fail(fmt::format(
        "{} adapters the driver lists are open in another program, which hides their serial "
        "numbers; no other has serial number {}",
        open_elsewhere, fmt::join(all_serials, " or ")));
  }
  return fail(fmt::format("the driver lists no adapter with serial number {}",
                          fmt::join(all_serials, " or ")));
}

}  // namespace

std::string timer_low_already_text(std::uint32_t timer_ms) {
  return fmt::format("its latency timer is {} ms already", timer_ms);
}

std::vector<std::string> serial_candidates(const std::string& device) {
  const auto first = device.find('+');
  if (first == std::string::npos) return {};
  const auto second = device.find('+', first + 1);
  if (second == std::string::npos || second + 1 >= device.size()) return {};
  const std::string serial = device.substr(second + 1);
  std::vector<std::string> candidates{serial};
  const char last = serial.back();
  if (serial.size() > 1 && ((last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z'))) {
    candidates.push_back(serial.substr(0, serial.size() - 1));
  }
  return candidates;
}

std::optional<long> com_port_number(const std::string& name) {
  if (name.size() < 4 || !equals_ignoring_case(std::string_view(name).substr(0, 3), "COM")) {
    return std::nullopt;
  }
  long number = 0;
  const char* first = name.data() + 3;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || number <= 0 || *first == '0') return std::nullopt;
  return number;
}

std::optional<FtdiDevice> listed_entry(const d2xx::Functions& functions,
                                       const std::vector<FtdiDevice>& entries) {
  const auto listed = device_list(functions);
  if (!listed) return std::nullopt;
  for (const FtdiDevice& entry : entries) {
    for (const std::string& serial : serial_candidates(entry.device)) {
      const bool found = std::ranges::any_of(
          *listed, [&](const Listed& device) { return equals_ignoring_case(device.serial, serial); });
      if (found) return entry;
    }
  }
  return std::nullopt;
}

Result<std::unique_ptr<D2xxSerialPort>> open_d2xx_device(d2xx::Library library,
                                                         const std::vector<FtdiDevice>& entries,
                                                         const std::string& name,
                                                         const LineConfig& config,
                                                         std::chrono::milliseconds read_timeout) {
  const auto wanted = com_port_number(name);
  if (!wanted) return fail(fmt::format("{} is not a COMn name", name));
  const d2xx::Functions& functions = library.functions();
  auto device = open_adapter(functions, entries, *wanted);
  if (!device) return forward_error(device);
  const d2xx::Handle handle = device->handle();
  // Another program may have left the chip in bit-bang or MPSSE mode, where it is no UART.
  if (auto s = check("FT_SetBitMode", functions.set_bit_mode(handle, 0, d2xx::kBitModeReset)); !s) {
    return forward_error(s);
  }
  if (auto set = set_up_line(functions, handle, config, read_timeout); !set) return forward_error(set);
  UCHAR before = 0;
  if (auto s = check("FT_GetLatencyTimer", functions.get_latency_timer(handle, &before)); !s) {
    return forward_error(s);
  }
  auto asked = lower_latency(functions, handle);
  if (!asked) return forward_error(asked);
  // What the chip holds now, not what it was told: a chip may answer OK and keep its value.
  UCHAR now = 0;
  if (auto s = check("FT_GetLatencyTimer", functions.get_latency_timer(handle, &now)); !s) {
    functions.set_latency_timer(handle, before);
    return forward_error(s);
  }
  return std::make_unique<D2xxSerialPort>(std::move(library), std::move(*device), name, read_timeout,
                                          LatencyChange{before, *asked, now});
}

}  // namespace varno_serial::win32
