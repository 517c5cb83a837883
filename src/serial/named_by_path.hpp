#pragma once
// Ports the command line accepts by the path of their device, beside those the port list holds.

#include <string>

namespace varno_serial {

// Whether `name` is a device this system lets a user name by path although the port list may
// not hold it. Each system says which (linux/device_path.cpp, win32/open_port.cpp).
bool is_openable_device_path(const std::string& name);

}  // namespace varno_serial
