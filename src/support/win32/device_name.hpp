#pragma once
// Which device a handle is open on, as Windows names devices: a COM port has no file identity to
// compare, but its handle's object is named after the device ("\Device\Serial0", "\Device\VCP0"),
// and the port's name leads to that same device through the DOS device namespace ("COM5" ->
// "\Device\Serial0"). Nothing is opened to find out.

#include <optional>
#include <string>

#include "support/win32/windows_headers.hpp"

namespace varno_support::win32 {

// The NT name of the device that the character-device handle `handle` is open on; none for a
// handle of another kind (a file, a pipe), or where Windows does not say. Asked on a thread of
// its own, and given up after a second: a query of a handle waits while another program's call
// on the same file is under way.
std::optional<std::wstring> device_name_of(HANDLE handle);

// The DOS device name a port is named by: "COM5" for COM5, com5, COM5:, \\.\COM5 and \\?\COM5.
std::wstring dos_device_name(const std::string& port);

// The device that the DOS device name `name` stands for now (QueryDosDevice's current mapping);
// none when it stands for nothing.
std::optional<std::wstring> dos_device_target(const std::wstring& name);

// Whether two NT device names are the same device: the object namespace ignores case.
bool same_device_name(const std::wstring& first, const std::wstring& second);

}  // namespace varno_support::win32
