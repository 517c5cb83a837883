#pragma once
// A D2XX function table over an in-memory model of the driver and its devices, for testing the
// D2XX port's logic in process: every call is recorded with its arguments, any function can be
// told to answer a given status, and reads take what the test put in. The table holds plain
// function pointers, so one model is current at a time (the one last constructed).

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "serial/win32/d2xx_api.hpp"
#include "serial/win32/d2xx_library.hpp"

namespace varno_test {

namespace d2xx = varno_serial::win32::d2xx;

class FakeD2xx {
 public:
  struct Device {
    std::string serial;
    DWORD location = 0;
    LONG com_port = -1;
    // Open in another process: the library lists it flagged open, with its serial number and
    // location left empty, and refuses to open it.
    bool opened_elsewhere = false;
  };

  FakeD2xx();
  ~FakeD2xx();
  FakeD2xx(const FakeD2xx&) = delete;
  FakeD2xx& operator=(const FakeD2xx&) = delete;

  [[nodiscard]] const d2xx::Functions& functions() const { return functions_; }
  // The table as the library a port is opened through.
  [[nodiscard]] d2xx::Library library() const { return d2xx::Library::linked(functions_); }

  std::vector<Device> devices;
  // A function's name ("FT_SetBaudRate") to the status it answers instead of doing its work.
  std::map<std::string, d2xx::Status> refusing;
  // The timer values the chip refuses.
  std::vector<int> refused_latencies;
  // A chip that answers FT_SetLatencyTimer with OK and keeps its timer as it was.
  bool keeps_latency = false;
  std::uint8_t latency = 16;
  std::deque<std::uint8_t> incoming;
  std::vector<std::uint8_t> written;
  // The most one FT_Write takes; 0 takes nothing (a port that does not drain).
  DWORD write_room = 1u << 20;
  // The calls made, with their arguments: "FT_SetTimeouts 1000 1000".
  std::vector<std::string> calls;
  // The location of the device open now, if one is.
  std::vector<DWORD> open_locations;

  // Every recorded call whose text starts with `prefix`.
  [[nodiscard]] std::vector<std::string> calls_of(const std::string& prefix) const;

 private:
  d2xx::Functions functions_{};
};

}  // namespace varno_test
