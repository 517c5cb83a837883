#include "win32/fake_comm.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "serial/win32/io_error.hpp"
#include "support/interruption.hpp"

namespace varno_test {

// The models. Behaviour every driver shares, from Microsoft's pages, is in the fake's functions
// below: COMMTIMEOUTS {MAXDWORD, MAXDWORD, C} returns what is buffered at once, else the first
// byte, else nothing after C, and a timed-out transfer completes successfully with fewer bytes
// (https://learn.microsoft.com/en-us/windows/win32/api/winbase/ns-winbase-commtimeouts);
// SetCommState fails with ERROR_INVALID_PARAMETER when XonChar equals XoffChar
// (https://learn.microsoft.com/en-us/windows/desktop/api/Winbase/nf-winbase-setcommstate; both
// 0 gave 87 in https://github.com/nyholku/purejavacomm/issues/122), and limits beyond the input
// buffer are refused here, where one driver stalled for seconds on them
// (https://github.com/mhammond/pywin32/issues/382).

DriverModel serial_sys() {
  DriverModel model;
  model.name = "serial.sys";
  // A 16550 on the motherboard: nothing to unplug. A write time-out completes with the count
  // taken, 0 here (https://github.com/dotnet/corefx/issues/16542).
  model.removable = false;
  return model;
}

DriverModel usbser_sys() {
  DriverModel model;
  model.name = "usbser.sys";
  // A timed-out WriteFile fails with ERROR_SEM_TIMEOUT instead of completing short:
  // https://github.com/jcurl/RJCP.DLL.SerialPortStream/issues/146 (Windows 11),
  // https://github.com/serialport/node-serialport/issues/781.
  model.write_timeout = WriteTimeoutAnswer::FailsWithSemTimeout;
  // After an unplug, reads go on returning nothing, as if the device were silent
  // (https://github.com/arduino/Arduino/issues/11599: a genuine Uno keeps its port "open";
  // https://github.com/jcurl/RJCP.DLL.SerialPortStream/issues/92: a read returns 0), while other
  // calls fail with ERROR_NO_SUCH_DEVICE, as a native-USB ESP32-S2 gives it
  // (https://github.com/espressif/esptool/issues/1051,
  // https://github.com/UberGuidoZ/Flipper/issues/407).
  model.gone_transfer_code = 0;
  model.gone_clear_code = varno_serial::win32::kErrorNoSuchDevice;
  // Now and then it aborts an I/O with its adapter still there (aborts_to_come):
  // https://github.com/sigrokproject/libserialport/pull/17.
  return model;
}

DriverModel ftdi_vcp() {
  DriverModel model;
  model.name = "FTDI VCP";
  // A write time-out completes with a partial, non-zero count
  // (https://github.com/dotnet/corefx/issues/16542): write_room below the bytes written.
  // Once the device has gone every call is aborted (Qt's qtserialport, QTBUG-32020).
  model.gone_transfer_code = ERROR_OPERATION_ABORTED;
  model.gone_clear_code = ERROR_OPERATION_ABORTED;
  return model;
}

DriverModel ch340() {
  DriverModel model;
  model.name = "CH340";
  // A time-out constant with the top bit set is taken for 0:
  // https://github.com/bugst/go-serial/pull/200.
  model.top_bit_timeout_is_none = true;
  // An unplug fails a read with ERROR_ACCESS_DENIED:
  // https://github.com/serialport/node-serialport/issues/1145.
  model.gone_transfer_code = ERROR_ACCESS_DENIED;
  model.gone_clear_code = ERROR_ACCESS_DENIED;
  return model;
}

DriverModel cp210x() {
  DriverModel model;
  model.name = "CP210x";
  // No source names the code of Silicon Labs' driver after an unplug; ERROR_GEN_FAILURE is what
  // https://github.com/serialport/node-serialport/issues/1961 saw from a USB-serial adapter, and
  // what Qt's qtserialport counts as a device gone. Its time-outs are the documented ones.
  model.gone_transfer_code = ERROR_GEN_FAILURE;
  model.gone_clear_code = ERROR_GEN_FAILURE;
  return model;
}

DriverModel pl2303() {
  DriverModel model;
  model.name = "PL2303";
  // An unplug fails every call with ERROR_BAD_COMMAND (Qt's qtserialport, commit 89acd52).
  model.gone_transfer_code = ERROR_BAD_COMMAND;
  model.gone_clear_code = ERROR_BAD_COMMAND;
  return model;
}

DriverModel virtual_port() {
  DriverModel model;
  model.name = "virtual port";
  // ClearCommError always fails with ERROR_INVALID_PARAMETER (a u-blox receiver's port):
  // https://github.com/pyserial/pyserial/issues/575.
  model.clear_refusal_code = ERROR_INVALID_PARAMETER;
  model.removable = false;
  return model;
}

std::vector<DriverModel> every_driver() {
  return {serial_sys(), usbser_sys(), ftdi_vcp(), ch340(), cp210x(), pl2303(), virtual_port()};
}

namespace {

FakeComm* current = nullptr;

constexpr WORD kInputBufferSize = 4096;

BOOL fail_with(DWORD code) {
  ::SetLastError(code);
  return FALSE;
}

bool gone() { return current->model.removable && !current->plugged; }

// What a transfer answers before it moves any data, if anything: a stop that cancels it, a
// device gone, an abort on a port that is there.
bool transfer_refused(BOOL& answer) {
  if (current->stop_during_next_call) {
    current->stop_during_next_call = false;
    // What the console control handler does: the request, then CancelSynchronousIo.
    varno_support::interruption::request(varno_support::interruption::kInterruptStatus);
    answer = fail_with(ERROR_OPERATION_ABORTED);
    return true;
  }
  if (gone() && current->model.gone_transfer_code != 0) {
    answer = fail_with(current->model.gone_transfer_code);
    return true;
  }
  if (current->aborts_to_come > 0) {
    --current->aborts_to_come;
    answer = fail_with(ERROR_OPERATION_ABORTED);
    return true;
  }
  return false;
}

HANDLE WINAPI create_file(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  current->calls.emplace_back("CreateFile");
  current->opened_path = path;
  if (current->refuse_open_code != 0 && current->clock_ms < current->refuse_open_until_ms) {
    ::SetLastError(current->refuse_open_code);
    return INVALID_HANDLE_VALUE;
  }
  return FakeComm::handle();
}

BOOL WINAPI close_handle(HANDLE) {
  current->calls.emplace_back("CloseHandle");
  return TRUE;
}

BOOL WINAPI get_comm_state(HANDLE, LPDCB state) {
  current->calls.emplace_back("GetCommState");
  if (gone() && current->model.gone_clear_code != 0) return fail_with(current->model.gone_clear_code);
  *state = current->state;
  return TRUE;
}

BOOL WINAPI set_comm_state(HANDLE, LPDCB state) {
  current->calls.emplace_back("SetCommState");
  current->states_set.push_back(*state);
  if (gone() && current->model.gone_clear_code != 0) return fail_with(current->model.gone_clear_code);
  if (state->XonChar == state->XoffChar || state->XonLim > kInputBufferSize ||
      state->XoffLim > kInputBufferSize) {
    return fail_with(ERROR_INVALID_PARAMETER);
  }
  current->state = *state;
  return TRUE;
}

BOOL WINAPI get_comm_timeouts(HANDLE, LPCOMMTIMEOUTS timeouts) {
  current->calls.emplace_back("GetCommTimeouts");
  *timeouts = current->timeouts;
  return TRUE;
}

BOOL WINAPI set_comm_timeouts(HANDLE, LPCOMMTIMEOUTS timeouts) {
  current->calls.emplace_back("SetCommTimeouts");
  current->timeouts = *timeouts;
  return TRUE;
}

BOOL WINAPI read_file(HANDLE, LPVOID buffer, DWORD wanted, LPDWORD got, LPOVERLAPPED) {
  current->calls.emplace_back("ReadFile");
  *got = 0;
  if (BOOL answer = FALSE; transfer_refused(answer)) return answer;
  if (gone() || current->incoming.empty()) {
    // Nothing came within the read time-out.
    current->clock_ms += current->timeouts.ReadTotalTimeoutConstant;
    return TRUE;
  }
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (*got < wanted && !current->incoming.empty()) {
    bytes[(*got)++] = current->incoming.front();
    current->incoming.pop_front();
  }
  return TRUE;
}

BOOL WINAPI write_file(HANDLE, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
  current->calls.emplace_back("WriteFile");
  *written = 0;
  if (BOOL answer = FALSE; transfer_refused(answer)) return answer;
  const std::size_t room = gone() ? 0 : current->write_room;
  const auto taken = static_cast<DWORD>(std::min<std::size_t>(count, room));
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  current->written.insert(current->written.end(), bytes, bytes + taken);
  current->write_room -= std::min<std::size_t>(taken, current->write_room);
  *written = taken;
  if (taken == count) return TRUE;
  const DWORD constant = current->timeouts.WriteTotalTimeoutConstant;
  if (constant == 0 || (current->model.top_bit_timeout_is_none && (constant & 0x80000000u) != 0)) {
    ADD_FAILURE() << current->model.name << ": a write with no time-out would wait for ever";
  }
  current->clock_ms += constant;
  if (current->model.write_timeout == WriteTimeoutAnswer::FailsWithSemTimeout) {
    return fail_with(ERROR_SEM_TIMEOUT);
  }
  return TRUE;
}

BOOL WINAPI purge_comm(HANDLE, DWORD flags) {
  current->calls.emplace_back("PurgeComm");
  if (gone() && current->model.gone_transfer_code != 0) {
    return fail_with(current->model.gone_transfer_code);
  }
  if ((flags & PURGE_RXCLEAR) != 0) current->incoming.clear();
  return TRUE;
}

BOOL WINAPI clear_comm_error(HANDLE, LPDWORD errors, LPCOMSTAT status) {
  current->calls.emplace_back("ClearCommError");
  if (current->model.clear_refusal_code != 0) return fail_with(current->model.clear_refusal_code);
  if (gone()) return fail_with(current->model.gone_clear_code);
  if (errors != nullptr) *errors = 0;
  if (status != nullptr) {
    *status = COMSTAT{};
    status->cbInQue = static_cast<DWORD>(current->incoming.size());
  }
  return TRUE;
}

BOOL WINAPI flush_file_buffers(HANDLE) {
  current->calls.emplace_back("FlushFileBuffers");
  return TRUE;
}

ULONGLONG WINAPI tick_count() { return current->clock_ms; }

void WINAPI sleep(DWORD ms) {
  current->calls.emplace_back("Sleep");
  current->clock_ms += ms;
}

}  // namespace

FakeComm::FakeComm(DriverModel driver) : model(std::move(driver)) {
  state.DCBlength = sizeof(DCB);
  state.BaudRate = CBR_9600;
  state.ByteSize = 8;
  state.XonChar = 0x11;
  state.XoffChar = 0x13;
  functions_ = comm::Functions{create_file,  close_handle,     get_comm_state,     set_comm_state,
                               get_comm_timeouts, set_comm_timeouts, read_file,   write_file,
                               purge_comm,   clear_comm_error, flush_file_buffers, tick_count,
                               sleep};
  current = this;
}

FakeComm::~FakeComm() {
  if (current == this) current = nullptr;
}

HANDLE FakeComm::handle() { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x5eed)); }

std::size_t FakeComm::count_of(const std::string& name) const {
  return static_cast<std::size_t>(std::ranges::count(calls, name));
}

}  // namespace varno_test
