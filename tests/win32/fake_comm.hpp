#pragma once
// A table of Win32 COM functions over an in-memory model of one serial driver, for testing the
// COM port's logic in process with no waiting: a time-out advances a simulated clock, a pause of
// the open's retries too. Each model behaves in the ways its driver is documented to (the
// sources are in fake_comm.cpp, beside each model). The table holds plain function pointers, so
// one fake is current at a time (the one last constructed).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "serial/win32/comm_api.hpp"

namespace varno_test {

namespace comm = varno_serial::win32::comm;

// How a write that the port cannot take within the write time-out ends.
enum class WriteTimeoutAnswer {
  // TRUE with the count of what was taken, 0 when nothing was.
  CompletesShort,
  // FALSE with ERROR_SEM_TIMEOUT.
  FailsWithSemTimeout,
};

struct DriverModel {
  std::string name;
  WriteTimeoutAnswer write_timeout = WriteTimeoutAnswer::CompletesShort;
  // Whether the port can vanish (a USB adapter); a motherboard UART cannot.
  bool removable = true;
  // The code of a ReadFile, WriteFile or PurgeComm once the device has gone; 0 where reads and
  // writes go on without failing, only timing out.
  DWORD gone_transfer_code = 0;
  // The code of ClearCommError once the device has gone.
  DWORD gone_clear_code = 0;
  // ClearCommError fails with this code at every call, on a port that is there (0: it works).
  DWORD clear_refusal_code = 0;
  // A write time-out constant with the top bit set counts as none: the write waits for ever.
  bool top_bit_timeout_is_none = false;
};

// The drivers modelled; the behaviour each has is in fake_comm.cpp with its source.
DriverModel serial_sys();
DriverModel usbser_sys();
DriverModel ftdi_vcp();
DriverModel ch340();
DriverModel cp210x();
DriverModel pl2303();
// A virtual COM port whose driver refuses ClearCommError altogether.
DriverModel virtual_port();
// Every model above.
std::vector<DriverModel> every_driver();

class FakeComm {
 public:
  explicit FakeComm(DriverModel model);
  ~FakeComm();
  FakeComm(const FakeComm&) = delete;
  FakeComm& operator=(const FakeComm&) = delete;

  [[nodiscard]] const comm::Functions& functions() const { return functions_; }
  // The handle CreateFile gives.
  [[nodiscard]] static HANDLE handle();

  DriverModel model;
  // The state GetCommState answers until SetCommState changes it.
  DCB state{};
  COMMTIMEOUTS timeouts{};
  // Every state that SetCommState was given, accepted or not.
  std::vector<DCB> states_set;

  std::deque<std::uint8_t> incoming;
  std::vector<std::uint8_t> written;
  // How many more bytes the port takes before its output stalls.
  std::size_t write_room = 1u << 20;

  // The adapter was unplugged: every call from now on behaves as the model says.
  bool plugged = true;
  // Transfers still to be aborted (ERROR_OPERATION_ABORTED) on a port that is there.
  int aborts_to_come = 0;
  // The next ReadFile or WriteFile is under way when the user stops the run: the console
  // handler records the stop and cancels it, and it fails as a cancelled call does.
  bool stop_during_next_call = false;
  // CreateFile fails with this code until the simulated clock reaches refuse_open_until_ms.
  DWORD refuse_open_code = 0;
  ULONGLONG refuse_open_until_ms = 0;
  // The simulated clock, in ms.
  ULONGLONG clock_ms = 0;
  // The calls made, in order, by name ("ReadFile").
  std::vector<std::string> calls;
  // The path CreateFile was last given.
  std::wstring opened_path;

  // How many calls of `name` were made.
  [[nodiscard]] std::size_t count_of(const std::string& name) const;

 private:
  comm::Functions functions_{};
};

}  // namespace varno_test
