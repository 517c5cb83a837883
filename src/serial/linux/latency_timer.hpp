#pragma once
// A USB-serial adapter's latency timer as Linux shows it: the time, in ms, for which the adapter
// holds received bytes back before passing a short packet on to the host.

#include <filesystem>
#include <optional>
#include <string>

namespace varno_serial::linux {

inline constexpr const char* kUsbSerialDevices = "/sys/bus/usb-serial/devices";

// What the driver made of the low-latency request of the open.
enum class LowLatency { Granted, Refused, NotSupported };

struct LatencyFacts {
  std::string port;                // the port as the user named it: /dev/serial/by-id/…
  std::string tty;                 // the kernel's name of the device behind it: ttyUSB0
  std::filesystem::path timer;     // where its latency timer would be
  std::optional<int> timer_ms;     // what it holds, when it exists and reads as a number
  LowLatency low_latency = LowLatency::NotSupported;
};

// The facts for the port `port`, whose device is `tty`, under `usb_serial_devices`
// (kUsbSerialDevices on a real system).
LatencyFacts read_latency_facts(const std::filesystem::path& usb_serial_devices,
                                const std::string& port, const std::string& tty,
                                LowLatency low_latency);

// The advice text for those facts: the cause, and `echo 1 > …` or a udev rule as the fix.
std::string latency_advice_text(const LatencyFacts& facts);

}  // namespace varno_serial::linux
