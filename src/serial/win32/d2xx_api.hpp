#pragma once
// The part of FTDI's D2XX library (ftd2xx.dll) the program uses, declared from the library's
// published programmer's guide: the types, the constants, and one table of entry points. The
// port logic works through the table alone, so tests hand it functions of their own.

#include <cstddef>
#include <string>

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32::d2xx {

using Status = ULONG;
using Handle = PVOID;

// Status codes the program tells apart; the rest are reported by number and name.
inline constexpr Status kOk = 0;
inline constexpr Status kInvalidHandle = 1;
inline constexpr Status kDeviceNotFound = 2;
inline constexpr Status kDeviceNotOpened = 3;
inline constexpr Status kIoError = 4;
inline constexpr Status kInsufficientResources = 5;
inline constexpr Status kInvalidParameter = 6;

// FT_OpenEx: how its argument names the device.
inline constexpr DWORD kOpenBySerialNumber = 1;
inline constexpr DWORD kOpenByLocation = 4;

// FT_GetDeviceInfoDetail's flags: another program has the device open.
inline constexpr DWORD kFlagOpened = 1;

// FT_GetDeviceInfoDetail's text buffers, terminating zero included.
inline constexpr std::size_t kSerialNumberSize = 16;
inline constexpr std::size_t kDescriptionSize = 64;

// FT_SetDataCharacteristics: the word length is the number of data bits (7 or 8).
inline constexpr UCHAR kStopBits1 = 0;
inline constexpr UCHAR kStopBits2 = 2;
inline constexpr UCHAR kParityNone = 0;
inline constexpr UCHAR kParityOdd = 1;
inline constexpr UCHAR kParityEven = 2;
inline constexpr USHORT kFlowNone = 0x0000;
inline constexpr USHORT kFlowRtsCts = 0x0100;
inline constexpr USHORT kFlowXonXoff = 0x0400;
// The characters of XON/XOFF flow control, also given where it is off.
inline constexpr UCHAR kXon = 0x11;
inline constexpr UCHAR kXoff = 0x13;
inline constexpr ULONG kPurgeReceive = 1;
inline constexpr ULONG kPurgeTransmit = 2;

// Every entry point the program calls, with the library's calling convention.
struct Functions {
  Status(WINAPI* create_device_info_list)(LPDWORD count);
  Status(WINAPI* get_device_info_detail)(DWORD index, LPDWORD flags, LPDWORD type, LPDWORD id,
                                         LPDWORD location, LPVOID serial, LPVOID description,
                                         Handle* handle);
  Status(WINAPI* open_ex)(PVOID arg, DWORD how, Handle* handle);
  Status(WINAPI* close)(Handle handle);
  Status(WINAPI* get_com_port_number)(Handle handle, LPLONG number);
  Status(WINAPI* set_baud_rate)(Handle handle, ULONG baud);
  Status(WINAPI* set_data_characteristics)(Handle handle, UCHAR bits, UCHAR stop_bits,
                                           UCHAR parity);
  Status(WINAPI* set_flow_control)(Handle handle, USHORT mode, UCHAR xon, UCHAR xoff);
  Status(WINAPI* set_dtr)(Handle handle);
  Status(WINAPI* set_rts)(Handle handle);
  Status(WINAPI* set_timeouts)(Handle handle, ULONG read_ms, ULONG write_ms);
  Status(WINAPI* purge)(Handle handle, ULONG mask);
  Status(WINAPI* set_latency_timer)(Handle handle, UCHAR ms);
  Status(WINAPI* get_latency_timer)(Handle handle, PUCHAR ms);
  Status(WINAPI* read)(Handle handle, LPVOID buffer, DWORD wanted, LPDWORD got);
  Status(WINAPI* write)(Handle handle, LPVOID buffer, DWORD count, LPDWORD written);
};

// The status's name as the library's documentation gives it, with its number: "FT_IO_ERROR (4)".
std::string status_text(Status status);

}  // namespace varno_serial::win32::d2xx
