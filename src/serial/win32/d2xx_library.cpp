/*
 * Binds the D2XX driver's DLL at run time. load() maps it, resolves its entry points into a
 * Functions table and hands both to a Library, which holds one reference to the module. The table
 * is all or nothing, so code that gets it from load() calls through it without null checks. Its
 * pointers lead into the module, so a copy of the table is usable only while the module stays
 * loaded. installed() looks only at the disk, so a true answer does not promise that load()
 * succeeds.
 */
#include "serial/win32/d2xx_library.hpp"

#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "support/win32/system_text.hpp"

namespace varno_serial::win32::d2xx {

using varno_support::fail;
using varno_support::Result;

namespace {

inline constexpr const wchar_t* kLibraryName = L"ftd2xx.dll";

// Stores the entry point `name` of `module` into `slot`; false when the library has none.
template <class Function>
bool find(HMODULE module, const char* name, Function& slot) {
  const FARPROC found = ::GetProcAddress(module, name);
  // Leaves `slot` as it was, which is null in the value-initialized table that load() passes.
  if (found == nullptr) return false;
  // The library's exports have exactly the declared types; Windows hands them out untyped.
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
  return true;
}

}  // namespace

Result<Library> Library::load() {
  const HMODULE module = ::LoadLibraryExW(kLibraryName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    // Read before anything else runs, since a later system call may overwrite the thread's last
    // error.
    const DWORD error = ::GetLastError();
    return fail(fmt::format("ftd2xx.dll is not in the system folder ({}: {})", error,
                            varno_support::win32::system_text(error)));
  }
  Functions functions{};
  // The initializers run in order, so all lookups are over before the loop below, which reports
  // the first missing name in this order.
  const struct {
    const char* name;
    bool found;
  } entries[] = {
      {"FT_CreateDeviceInfoList", find(module, "FT_CreateDeviceInfoList", functions.create_device_info_list)},
      {"FT_GetDeviceInfoDetail", find(module, "FT_GetDeviceInfoDetail", functions.get_device_info_detail)},
      {"FT_OpenEx", find(module, "FT_OpenEx", functions.open_ex)},
      {"FT_Close", find(module, "FT_Close", functions.close)},
      {"FT_GetComPortNumber", find(module, "FT_GetComPortNumber", functions.get_com_port_number)},
      {"FT_SetBaudRate", find(module, "FT_SetBaudRate", functions.set_baud_rate)},
      {"FT_SetDataCharacteristics", find(module, "FT_SetDataCharacteristics", functions.set_data_characteristics)},
      {"FT_SetFlowControl", find(module, "FT_SetFlowControl", functions.set_flow_control)},
      {"FT_SetDtr", find(module, "FT_SetDtr", functions.set_dtr)},
      {"FT_SetRts", find(module, "FT_SetRts", functions.set_rts)},
      {"FT_SetTimeouts", find(module, "FT_SetTimeouts", functions.set_timeouts)},
      {"FT_Purge", find(module, "FT_Purge", functions.purge)},
      {"FT_SetLatencyTimer", find(module, "FT_SetLatencyTimer", functions.set_latency_timer)},
      {"FT_GetLatencyTimer", find(module, "FT_GetLatencyTimer", functions.get_latency_timer)},
      {"FT_SetBitMode", find(module, "FT_SetBitMode", functions.set_bit_mode)},
      {"FT_GetQueueStatus", find(module, "FT_GetQueueStatus", functions.get_queue_status)},
      {"FT_Read", find(module, "FT_Read", functions.read)},
      {"FT_Write", find(module, "FT_Write", functions.write)},
  };
  for (const auto& entry : entries) {
    // No Library owns the module yet, so this path has to release it itself.
    if (!entry.found) {
      ::FreeLibrary(module);
      return fail(fmt::format("ftd2xx.dll has no function {}", entry.name));
    }
  }
  return Library(module, functions);
}

bool Library::installed() {
  std::array<wchar_t, MAX_PATH> folder{};
  const UINT length = ::GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  // On success the length leaves out the terminator; when the buffer is too small it is the size
  // needed, and the folder was not written. So C:\Windows\System32 gives 19, while 260 or more
  // means there is no usable text.
  if (length == 0 || length >= folder.size()) return false;
  const std::wstring path = std::wstring(folder.data(), length) + L"\\" + kLibraryName;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Nulling the source's module leaves one owner, so the DLL is released once however often a
// Library is moved.
Library::Library(Library&& other) noexcept
    : module_(std::exchange(other.module_, nullptr)), functions_(other.functions_) {}

Library::~Library() {
  if (module_ != nullptr) ::FreeLibrary(module_);
}

}  // namespace varno_serial::win32::d2xx
