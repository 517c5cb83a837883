/*
 * Answers D2XX calls from the fields of one FakeD2xx, reached through a file-level pointer because
 * the table's plain functions carry no object. Each entry first passes through refused, which
 * records the call and lets a status set by the test take over. Calls on a port then need a handle
 * that device_of accepts, which holds from open_ex adding the device's location to open_locations
 * until close removes it. Reads drain `incoming` and writes append to `written`, so a test sets up
 * and inspects both directly.
 */
#include "win32/fake_d2xx.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace varno_test {
namespace {

// Set by the constructor and dereferenced unchecked by the table's functions, so a fake must be
// alive whenever one of them is called.
FakeD2xx* current = nullptr;

// The status the test told `function` to answer, after recording the call.
bool refused(const std::string& function, const std::string& call, d2xx::Status& status) {
  // Recorded before the lookup, so a refused call shows up in `calls` as well.
  current->calls.push_back(call);
  const auto found = current->refusing.find(function);
  if (found == current->refusing.end()) return false;
  // The lookup goes by the bare function name, whatever the arguments. An entry of kOk counts too:
  // open_ex would then answer success without opening anything.
  status = found->second;
  return true;
}

// A handle is the address of the device's entry, valid while it is open.
FakeD2xx::Device* device_of(d2xx::Handle handle) {
  for (auto& device : current->devices) {
    // The handle is only compared, not followed. It points into the `devices` vector, so a test
    // must not add or remove devices while a port is open: the entries could move and the handle
    // would stop matching.
    if (&device == handle &&
        std::ranges::find(current->open_locations, device.location) != current->open_locations.end()) {
      return &device;
    }
  }
  return nullptr;
}

d2xx::Status WINAPI create_list(LPDWORD count) {
  d2xx::Status status = d2xx::kOk;
  // A refused call returns before the output is written, so the caller's count keeps its old
  // value.
  if (refused("FT_CreateDeviceInfoList", "FT_CreateDeviceInfoList", status)) return status;
  *count = static_cast<DWORD>(current->devices.size());
  return d2xx::kOk;
}

d2xx::Status WINAPI detail(DWORD index, LPDWORD flags, LPDWORD type, LPDWORD id, LPDWORD location,
                           LPVOID serial, LPVOID description, d2xx::Handle* handle) {
  d2xx::Status status = d2xx::kOk;
  if (refused("FT_GetDeviceInfoDetail", fmt::format("FT_GetDeviceInfoDetail {}", index), status)) {
    return status;
  }
  if (index >= current->devices.size()) return d2xx::kDeviceNotFound;
  const auto& device = current->devices[index];
  *flags = device.opened_elsewhere ? d2xx::kFlagOpened : 0;
  *type = 5;
  *id = 0x04036001;
  *location = device.opened_elsewhere ? 0 : device.location;
  // The library writes at most 16 characters, terminating zero included.
  const std::string text = device.opened_elsewhere ? std::string() : device.serial.substr(0, 15);
  // The added 1 copies the terminating zero: a serial number of 20 characters is cut to 15 and
  // fills 16 bytes, and an empty one writes a single zero.
  std::memcpy(serial, text.c_str(), text.size() + 1);
  std::memcpy(description, "UART", 5);
  *handle = nullptr;
  return d2xx::kOk;
}

d2xx::Status WINAPI open_ex(PVOID arg, DWORD how, d2xx::Handle* handle) {
  d2xx::Status status = d2xx::kOk;
  // When opening by location the pointer argument carries the number itself, not an address. It
  // goes through uintptr_t because a 64-bit pointer cannot be cast straight to a DWORD.
  const auto location = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(arg));
  if (refused("FT_OpenEx", fmt::format("FT_OpenEx {} {:#x}", how, location), status)) return status;
  if (how != d2xx::kOpenByLocation) return d2xx::kInvalidParameter;
  for (auto& device : current->devices) {
    if (device.location != location) continue;
    // The match is on the device's own location, although detail lists it as 0 while it is open
    // elsewhere, so a test can still reach this refusal.
    if (device.opened_elsewhere) return d2xx::kDeviceNotOpened;
    current->open_locations.push_back(location);
    *handle = &device;
    return d2xx::kOk;
  }
  return d2xx::kDeviceNotFound;
}

d2xx::Status WINAPI close(d2xx::Handle handle) {
  d2xx::Status status = d2xx::kOk;
  // A refused close leaves the location in open_locations, and the handle stays valid.
  if (refused("FT_Close", "FT_Close", status)) return status;
  auto* device = device_of(handle);
  if (device == nullptr) return d2xx::kInvalidHandle;
  std::erase(current->open_locations, device->location);
  return d2xx::kOk;
}

d2xx::Status WINAPI com_port(d2xx::Handle handle, LPLONG number) {
  d2xx::Status status = d2xx::kOk;
  if (refused("FT_GetComPortNumber", "FT_GetComPortNumber", status)) return status;
  auto* device = device_of(handle);
  if (device == nullptr) return d2xx::kInvalidHandle;
  *number = device->com_port;
  return d2xx::kOk;
}

// The simple settings: recorded, checked for an open handle, answered as told.
d2xx::Status setting(const char* function, const std::string& call, d2xx::Handle handle) {
  d2xx::Status status = d2xx::kOk;
  // The status set by the test comes before the handle check, so it is answered even for a closed
  // handle.
  if (refused(function, call, status)) return status;
  return device_of(handle) != nullptr ? d2xx::kOk : d2xx::kInvalidHandle;
}

d2xx::Status WINAPI baud(d2xx::Handle h, ULONG rate) {
  return setting("FT_SetBaudRate", fmt::format("FT_SetBaudRate {}", rate), h);
}
d2xx::Status WINAPI characteristics(d2xx::Handle h, UCHAR bits, UCHAR stop, UCHAR parity) {
  return setting("FT_SetDataCharacteristics",
                 fmt::format("FT_SetDataCharacteristics {} {} {}", bits, stop, parity), h);
}
d2xx::Status WINAPI flow(d2xx::Handle h, USHORT mode, UCHAR, UCHAR) {
  // The width of 6 counts the 0x, so a mode of 0x100 is recorded as 0x0100. The two flow
  // characters are not recorded.
  return setting("FT_SetFlowControl", fmt::format("FT_SetFlowControl {:#06x}", mode), h);
}
d2xx::Status WINAPI dtr(d2xx::Handle h) { return setting("FT_SetDtr", "FT_SetDtr", h); }
d2xx::Status WINAPI rts(d2xx::Handle h) { return setting("FT_SetRts", "FT_SetRts", h); }
d2xx::Status WINAPI timeouts(d2xx::Handle h, ULONG read_ms, ULONG write_ms) {
  return setting("FT_SetTimeouts", fmt::format("FT_SetTimeouts {} {}", read_ms, write_ms), h);
}
// Only recorded: `incoming` and `written` keep their bytes, whatever the mask.
d2xx::Status WINAPI purge(d2xx::Handle h, ULONG mask) {
  return setting("FT_Purge", fmt::format("FT_Purge {}", mask), h);
}

d2xx::Status WINAPI set_latency(d2xx::Handle h, UCHAR ms) {
  const d2xx::Status status = setting("FT_SetLatencyTimer", fmt::format("FT_SetLatencyTimer {}", ms), h);
  if (status != d2xx::kOk) return status;
  if (std::ranges::find(current->refused_latencies, ms) != current->refused_latencies.end()) {
    return d2xx::kInvalidParameter;
  }
  // With keeps_latency the answer is still kOk, so the caller can notice the unchanged timer only
  // by reading it back through get_latency.
  if (!current->keeps_latency) current->latency = ms;
  return d2xx::kOk;
}

d2xx::Status WINAPI get_latency(d2xx::Handle h, PUCHAR ms) {
  const d2xx::Status status = setting("FT_GetLatencyTimer", "FT_GetLatencyTimer", h);
  if (status == d2xx::kOk) *ms = current->latency;
  return status;
}

d2xx::Status WINAPI bit_mode(d2xx::Handle h, UCHAR mask, UCHAR mode) {
  return setting("FT_SetBitMode", fmt::format("FT_SetBitMode {:#04x} {}", mask, mode), h);
}

d2xx::Status WINAPI queue_status(d2xx::Handle h, LPDWORD received) {
  const d2xx::Status status = setting("FT_GetQueueStatus", "FT_GetQueueStatus", h);
  if (status == d2xx::kOk) *received = static_cast<DWORD>(current->incoming.size());
  return status;
}

d2xx::Status WINAPI read(d2xx::Handle h, LPVOID buffer, DWORD wanted, LPDWORD got) {
  *got = 0;
  const d2xx::Status status = setting("FT_Read", fmt::format("FT_Read {}", wanted), h);
  if (status != d2xx::kOk) return status;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // With 3 bytes queued and 5 wanted, this gives 3, and the next read gives 0. No time passes in
  // either.
  while (*got < wanted && !current->incoming.empty()) {
    bytes[(*got)++] = current->incoming.front();
    current->incoming.pop_front();
  }
  // Fewer than wanted: the read time-out passed, which the library reports as success.
  return d2xx::kOk;
}

d2xx::Status WINAPI write(d2xx::Handle h, LPVOID buffer, DWORD count, LPDWORD written) {
  *written = 0;
  const d2xx::Status status = setting("FT_Write", fmt::format("FT_Write {}", count), h);
  if (status != d2xx::kOk) return status;
  *written = std::min(count, current->write_room);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // The room is a limit per call and is not used up: with a room of 2, a write of 5 bytes takes 2,
  // and so does the next.
  current->written.insert(current->written.end(), bytes, bytes + *written);
  return d2xx::kOk;
}

}  // namespace

FakeD2xx::FakeD2xx() {
  current = this;
  // The order must follow the fields of d2xx::Functions. Entries such as dtr and rts have the same
  // signature, so swapping them would still compile.
  functions_ = d2xx::Functions{create_list, detail,      open_ex, close,           com_port,
                               baud,        characteristics, flow, dtr,            rts,
                               timeouts,    purge,       set_latency, get_latency, bit_mode,
                               queue_status, read,       write};
}

FakeD2xx::~FakeD2xx() {
  // Destroying an older fake leaves a newer one current; destroying the newer one does not bring
  // the older back.
  if (current == this) current = nullptr;
}

std::vector<std::string> FakeD2xx::calls_of(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& call : calls) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // an empty prefix gives every call.
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

}  // namespace varno_test
