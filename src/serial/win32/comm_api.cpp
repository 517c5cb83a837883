/*
 * Fills the table by position, so the order must match the fields: GetCommState and SetCommState
 * share a type, and swapped they would still compile.
 */
#include "serial/win32/comm_api.hpp"

namespace varno_serial::win32::comm {

const Functions& system_functions() {
  static const Functions kSystem{
      ::CreateFileW,     ::CloseHandle,    ::GetCommState,     ::SetCommState,
      ::GetCommTimeouts, ::SetCommTimeouts, ::ReadFile,        ::WriteFile,
      ::PurgeComm,       ::ClearCommError, ::FlushFileBuffers, ::GetTickCount64,
      ::Sleep,
  };
  return kSystem;
}

}  // namespace varno_serial::win32::comm
