#pragma once
// The Win32 calls the COM path makes, as one table of entry points. The port logic works through
// the table alone, so that tests hand it functions of their own that behave as a given driver
// does (serial.sys, usbser.sys, the USB-serial makers' drivers), where Wine behaves as none.

#include "support/win32/windows_headers.hpp"

namespace varno_serial::win32::comm {

// Every call of the COM path. A failing call leaves its code for GetLastError, as Win32 does.
struct Functions {
  HANDLE(WINAPI* create_file)(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                              DWORD disposition, DWORD flags, HANDLE template_file);
  BOOL(WINAPI* close_handle)(HANDLE handle);
  BOOL(WINAPI* get_comm_state)(HANDLE handle, LPDCB state);
  BOOL(WINAPI* set_comm_state)(HANDLE handle, LPDCB state);
  BOOL(WINAPI* get_comm_timeouts)(HANDLE handle, LPCOMMTIMEOUTS timeouts);
  BOOL(WINAPI* set_comm_timeouts)(HANDLE handle, LPCOMMTIMEOUTS timeouts);
  BOOL(WINAPI* read_file)(HANDLE handle, LPVOID buffer, DWORD wanted, LPDWORD got,
                          LPOVERLAPPED overlapped);
  BOOL(WINAPI* write_file)(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written,
                           LPOVERLAPPED overlapped);
  BOOL(WINAPI* purge_comm)(HANDLE handle, DWORD flags);
  BOOL(WINAPI* clear_comm_error)(HANDLE handle, LPDWORD errors, LPCOMSTAT status);
  BOOL(WINAPI* flush_file_buffers)(HANDLE handle);
  // The clock and the pause of the open's retries, so that tests simulate the wait.
  ULONGLONG(WINAPI* tick_count)();
  void(WINAPI* sleep)(DWORD ms);
};

// The system's own functions.
const Functions& system_functions();

}  // namespace varno_serial::win32::comm
