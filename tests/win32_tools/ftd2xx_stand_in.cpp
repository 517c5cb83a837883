// A stand-in for FTDI's D2XX library (ftd2xx.dll), for testing the Windows program's D2XX path
// without an adapter. It claims one FTDI device and passes its reads and writes on to a real COM
// port of the test (a simulator's pseudo-terminal under Wine). It models the chip's latency
// timer: every byte it hands back has been held for the current timer first. It appends every
// call, with its arguments, to a log the test reads, and it can be told to fail.
//
// Configured from the environment of the program that loads it:
//   FTD2XX_STAND_IN_PORT      the COM port behind the device (COM7); unset: no device at all
//   FTD2XX_STAND_IN_SERIAL    the device's serial number (default STANDIN1)
//   FTD2XX_STAND_IN_LOCATION  its location id (default 0x21)
//   FTD2XX_STAND_IN_LATENCY   the timer it starts with, in ms (default 16)
//   FTD2XX_STAND_IN_LOG       the file the calls are appended to; unset: no log
//   FTD2XX_STAND_IN_FAIL      open          FT_OpenEx refuses (FT_DEVICE_NOT_OPENED), as while
//                                           another program has the COM port open
//                             latency-1     FT_SetLatencyTimer refuses 1 (FT_INVALID_PARAMETER)
//                             io-after:N    FT_Read and FT_Write fail with FT_IO_ERROR once N
//                                           bytes have been read; the device still answers the
//                                           other calls
//                             no-com-port   FT_GetComPortNumber gives -1
//                             open-elsewhere  the device is open in another process: listed as
//                                           FTDI's library lists such a device (flagged open,
//                                           serial number and location empty), and FT_OpenEx
//                                           refuses it (FT_DEVICE_NOT_OPENED)
//                             keep-latency  FT_SetLatencyTimer answers OK and keeps the timer
//
// The first line of the log is "load <the path this library was loaded from>".

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The library's types and status codes, as the program declares them.
#include "serial/win32/d2xx_api.hpp"

namespace {

using varno_serial::win32::d2xx::kDeviceNotFound;
using varno_serial::win32::d2xx::kDeviceNotOpened;
using varno_serial::win32::d2xx::kInvalidHandle;
using varno_serial::win32::d2xx::kInvalidParameter;
using varno_serial::win32::d2xx::kIoError;
using varno_serial::win32::d2xx::kOk;
using varno_serial::win32::d2xx::Status;

std::string setting(const char* name, const char* fallback = "") {
  char value[512];
  const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
  if (length == 0 || length >= sizeof value) return fallback;
  return std::string(value, length);
}

// The log, opened when the library is loaded and kept open: a flash makes thousands of calls.
HANDLE log_file = INVALID_HANDLE_VALUE;

void open_log() {
  const std::string path = setting("FTD2XX_STAND_IN_LOG");
  if (path.empty()) return;
  log_file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, 0, nullptr);
}

__attribute__((format(printf, 1, 2))) void log_call(const char* format, ...) {
  if (log_file == INVALID_HANDLE_VALUE) return;
  char line[512];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line - 1, format, args);
  va_end(args);
  if (length < 0) return;
  std::string text(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 2));
  text += '\n';
  DWORD written = 0;
  ::WriteFile(log_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool failing(const char* mode) {
  const std::string fail = setting("FTD2XX_STAND_IN_FAIL");
  return fail.rfind(mode, 0) == 0;
}

// The number of bytes after which reads and writes fail, when told to.
long long io_error_after() {
  if (!failing("io-after:")) return -1;
  return std::atoll(setting("FTD2XX_STAND_IN_FAIL").c_str() + std::strlen("io-after:"));
}

DWORD location() {
  return static_cast<DWORD>(std::strtoul(setting("FTD2XX_STAND_IN_LOCATION", "0x21").c_str(), nullptr, 0));
}

std::string serial() { return setting("FTD2XX_STAND_IN_SERIAL", "STANDIN1"); }

// The one device, while open.
struct Device {
  HANDLE port = INVALID_HANDLE_VALUE;
  UCHAR latency_ms = 16;
  DWORD read_timeout_ms = 1000;
  DWORD write_timeout_ms = 1000;
  long long bytes_read = 0;
  bool io_failed = false;
};
Device* open_device = nullptr;

Device* device_of(PVOID handle) {
  return handle != nullptr && handle == open_device ? open_device : nullptr;
}

bool set_port_timeouts(Device& device) {
  COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, device.read_timeout_ms, 0, device.write_timeout_ms};
  return ::SetCommTimeouts(device.port, &timeouts) != 0;
}

// The chip holds what it received for its latency timer before the host sees it. A
// high-resolution timer's wait, not Sleep: under Wine a Sleep, even Sleep(0), first gives the
// processor up, and on a loaded machine gets it back only several milliseconds later, far more
// than the 1 ms being modelled; a busy wait is worse still, as the scheduler then treats the
// process as one that never waits.
void hold_for_latency(const Device& device) {
  constexpr DWORD kHighResolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  static const HANDLE timer =
      ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
  LARGE_INTEGER due;
  due.QuadPart = -10000LL * device.latency_ms;  // relative, in 100 ns units
  if (timer == nullptr || ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) == 0) {
    ::Sleep(device.latency_ms);
    return;
  }
  ::WaitForSingleObject(timer, INFINITE);
}

bool io_error_due(Device& device) {
  const long long after = io_error_after();
  if (after >= 0 && device.bytes_read >= after) device.io_failed = true;
  return device.io_failed;
}

// The device behind `handle` when a read or write of `size` bytes (`call`) may go ahead; null
// otherwise, with `refusal` the status the call returns.
Device* device_for_io(PVOID handle, const char* call, DWORD size, Status& refusal) {
  Device* device = device_of(handle);
  if (device == nullptr) {
    refusal = kInvalidHandle;
    return nullptr;
  }
  if (io_error_due(*device)) {
    log_call("%s %lu -> FT_IO_ERROR", call, size);
    refusal = kIoError;
    return nullptr;
  }
  return device;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH && log_file != INVALID_HANDLE_VALUE) ::CloseHandle(log_file);
  if (reason == DLL_PROCESS_ATTACH) {
    open_log();
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(instance, path, MAX_PATH);
    log_call("load %s", path);
  }
  return TRUE;
}

__declspec(dllexport) Status WINAPI FT_CreateDeviceInfoList(LPDWORD count) {
  *count = setting("FTD2XX_STAND_IN_PORT").empty() ? 0 : 1;
  log_call("FT_CreateDeviceInfoList -> %lu", *count);
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_GetDeviceInfoDetail(DWORD index, LPDWORD flags, LPDWORD type,
                                                           LPDWORD id, LPDWORD loc_id, LPVOID serial_number,
                                                           LPVOID description, PVOID* handle) {
  log_call("FT_GetDeviceInfoDetail %lu", index);
  if (index != 0 || setting("FTD2XX_STAND_IN_PORT").empty()) return kDeviceNotFound;
  // An open device is listed without its serial number and location, as FTDI's library does.
  const bool open = open_device != nullptr || failing("open-elsewhere");
  *flags = open ? 1 : 0;
  *type = 5;  // an FT232R
  *id = 0x04036001;
  *loc_id = open ? 0 : location();
  std::snprintf(static_cast<char*>(serial_number), 16, "%s", open ? "" : serial().c_str());
  std::snprintf(static_cast<char*>(description), 64, "%s", "Stand-in UART");
  *handle = open_device;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_OpenEx(PVOID arg, DWORD how, PVOID* handle) {
  if (how == 1) {
    log_call("FT_OpenEx serial %s", static_cast<const char*>(arg));
  } else {
    log_call("FT_OpenEx how %lu arg 0x%llx", how, static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(arg)));
  }
  const std::string port = setting("FTD2XX_STAND_IN_PORT");
  const bool matches = !port.empty() &&
                       ((how == 1 && serial() == static_cast<const char*>(arg)) ||
                        (how == 4 && reinterpret_cast<UINT_PTR>(arg) == location()));
  if (!matches) return kDeviceNotFound;
  // "open" and "open-elsewhere" both.
  if (open_device != nullptr || failing("open")) return kDeviceNotOpened;
  const std::string path = "\\\\.\\" + port;
  const HANDLE com = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (com == INVALID_HANDLE_VALUE) return kDeviceNotOpened;
  auto* device = new Device;
  device->port = com;
  device->latency_ms = static_cast<UCHAR>(std::atoi(setting("FTD2XX_STAND_IN_LATENCY", "16").c_str()));
  DCB state{};
  state.DCBlength = sizeof state;
  ::GetCommState(com, &state);
  state.BaudRate = CBR_115200;
  state.ByteSize = 8;
  state.Parity = NOPARITY;
  state.StopBits = ONESTOPBIT;
  state.fBinary = TRUE;
  ::SetCommState(com, &state);
  set_port_timeouts(*device);
  open_device = device;
  *handle = device;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_Close(PVOID handle) {
  log_call("FT_Close");
  Device* device = device_of(handle);
  if (device == nullptr) return kInvalidHandle;
  ::CloseHandle(device->port);
  delete device;
  open_device = nullptr;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_GetComPortNumber(PVOID handle, LPLONG number) {
  Device* device = device_of(handle);
  if (device == nullptr) return kInvalidHandle;
  const std::string port = setting("FTD2XX_STAND_IN_PORT");
  *number = failing("no-com-port") ? -1 : std::atol(port.c_str() + 3);
  log_call("FT_GetComPortNumber -> %ld", *number);
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_SetBaudRate(PVOID handle, ULONG baud) {
  log_call("FT_SetBaudRate %lu", baud);
  return device_of(handle) != nullptr ? kOk : kInvalidHandle;
}

__declspec(dllexport) Status WINAPI FT_SetDataCharacteristics(PVOID handle, UCHAR bits, UCHAR stop_bits,
                                                              UCHAR parity) {
  log_call("FT_SetDataCharacteristics %u %u %u", bits, stop_bits, parity);
  return device_of(handle) != nullptr ? kOk : kInvalidHandle;
}

__declspec(dllexport) Status WINAPI FT_SetFlowControl(PVOID handle, USHORT mode, UCHAR xon, UCHAR xoff) {
  log_call("FT_SetFlowControl 0x%04x 0x%02x 0x%02x", mode, xon, xoff);
  return device_of(handle) != nullptr ? kOk : kInvalidHandle;
}

__declspec(dllexport) Status WINAPI FT_SetDtr(PVOID handle) {
  log_call("FT_SetDtr");
  return device_of(handle) != nullptr ? kOk : kInvalidHandle;
}

__declspec(dllexport) Status WINAPI FT_SetRts(PVOID handle) {
  log_call("FT_SetRts");
  return device_of(handle) != nullptr ? kOk : kInvalidHandle;
}

__declspec(dllexport) Status WINAPI FT_SetTimeouts(PVOID handle, ULONG read_ms, ULONG write_ms) {
  log_call("FT_SetTimeouts %lu %lu", read_ms, write_ms);
  Device* device = device_of(handle);
  if (device == nullptr) return kInvalidHandle;
  device->read_timeout_ms = read_ms;
  device->write_timeout_ms = write_ms;
  return set_port_timeouts(*device) ? kOk : kIoError;
}

__declspec(dllexport) Status WINAPI FT_Purge(PVOID handle, ULONG mask) {
  log_call("FT_Purge %lu", mask);
  Device* device = device_of(handle);
  if (device == nullptr) return kInvalidHandle;
  DWORD flags = 0;
  if ((mask & 1) != 0) flags |= PURGE_RXCLEAR;
  if ((mask & 2) != 0) flags |= PURGE_TXCLEAR;
  return ::PurgeComm(device->port, flags) != 0 ? kOk : kIoError;
}

__declspec(dllexport) Status WINAPI FT_SetLatencyTimer(PVOID handle, UCHAR ms) {
  log_call("FT_SetLatencyTimer %u", ms);
  Device* device = device_of(handle);
  if (device == nullptr) return kInvalidHandle;
  if (ms == 0 || (ms == 1 && failing("latency-1"))) return kInvalidParameter;
  if (!failing("keep-latency")) device->latency_ms = ms;
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_SetBitMode(PVOID handle, UCHAR mask, UCHAR mode) {
  log_call("FT_SetBitMode 0x%02x %u", mask, mode);
  return device_of(handle) != nullptr ? kOk : kInvalidHandle;
}

// What has arrived and not been read: what the COM port behind the device holds.
__declspec(dllexport) Status WINAPI FT_GetQueueStatus(PVOID handle, LPDWORD received) {
  *received = 0;
  Status refusal = kOk;
  Device* device = device_for_io(handle, "FT_GetQueueStatus", 0, refusal);
  if (device == nullptr) return refusal;
  DWORD errors = 0;
  COMSTAT status{};
  if (::ClearCommError(device->port, &errors, &status) != 0) *received = status.cbInQue;
  log_call("FT_GetQueueStatus -> %lu", *received);
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_GetLatencyTimer(PVOID handle, PUCHAR ms) {
  Device* device = device_of(handle);
  if (device == nullptr) return kInvalidHandle;
  *ms = device->latency_ms;
  log_call("FT_GetLatencyTimer -> %u", *ms);
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_Read(PVOID handle, LPVOID buffer, DWORD wanted, LPDWORD got) {
  *got = 0;
  Status refusal = kOk;
  Device* device = device_for_io(handle, "FT_Read", wanted, refusal);
  if (device == nullptr) return refusal;
  // A read returns once `wanted` bytes are there or the read time-out has passed.
  const ULONGLONG deadline = ::GetTickCount64() + device->read_timeout_ms;
  auto* bytes = static_cast<BYTE*>(buffer);
  while (*got < wanted) {
    DWORD count = 0;
    if (::ReadFile(device->port, bytes + *got, wanted - *got, &count, nullptr) == 0) {
      log_call("FT_Read %lu -> FT_IO_ERROR", wanted);
      return kIoError;
    }
    *got += count;
    if (count == 0 && ::GetTickCount64() >= deadline) break;
  }
  if (*got > 0) hold_for_latency(*device);
  device->bytes_read += *got;
  log_call("FT_Read %lu -> %lu", wanted, *got);
  return kOk;
}

__declspec(dllexport) Status WINAPI FT_Write(PVOID handle, LPVOID buffer, DWORD count, LPDWORD written) {
  *written = 0;
  Status refusal = kOk;
  Device* device = device_for_io(handle, "FT_Write", count, refusal);
  if (device == nullptr) return refusal;
  if (::WriteFile(device->port, buffer, count, written, nullptr) == 0) {
    log_call("FT_Write %lu -> FT_IO_ERROR", count);
    return kIoError;
  }
  log_call("FT_Write %lu -> %lu", count, *written);
  return kOk;
}

}  // extern "C"
