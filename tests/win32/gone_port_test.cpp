// A COM port that vanishes under an open handle: the codes Windows gives then are the PortGone
// kind, which the link never retries, with a text that names the port; every other code keeps
// the system's own text.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "common/texts.hpp"
#include "serial/win32/io_error.hpp"
#include "serial/win32/win32_serial_port.hpp"
#include "support/win32/system_text.hpp"

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

TEST(GonePortCodes, AreThePortGoneKindNamingThePort) {
  // An adapter unplugged or reset fails the call under way with ERROR_OPERATION_ABORTED and
  // later ones with the others; access denied on a handle already open is never a permission.
  for (DWORD code : {DWORD{ERROR_BAD_COMMAND}, DWORD{ERROR_DEVICE_REMOVED},
                     DWORD{ERROR_GEN_FAILURE}, DWORD{ERROR_OPERATION_ABORTED},
                     DWORD{ERROR_ACCESS_DENIED}}) {
    EXPECT_EQ(io_error_from_code(code, "COM7"),
              (IoError{IoErrorKind::PortGone, gone_port_text("COM7")}))
        << code;
  }
}

TEST(GonePortCodes, OtherCodesKeepTheSystemsText) {
  for (DWORD code : {DWORD{ERROR_INVALID_HANDLE}, DWORD{ERROR_INVALID_PARAMETER},
                     DWORD{ERROR_NOT_ENOUGH_MEMORY}, DWORD{ERROR_FILE_NOT_FOUND}}) {
    EXPECT_EQ(io_error_from_code(code, "COM7"),
              (IoError{IoErrorKind::Other, varno_support::win32::system_text(code)}))
        << code;
  }
}

// Through the port itself: the write end of a pipe refuses reads with access denied, which on a
// handle the port already holds is taken for a port that has gone.
TEST(GonePortCodes, APortFailingThatWayReportsItselfGone) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_NE(::CreatePipe(&read_end, &write_end, nullptr, 0), 0);
  ::CloseHandle(read_end);
  Win32SerialPort port(write_end, "COM7", std::chrono::seconds(1));
  std::array<std::uint8_t, 1> byte{};
  auto count = port.read(byte);
  ASSERT_FALSE(count.has_value());
  EXPECT_EQ(count.error().kind, IoErrorKind::PortGone) << count.error().message;
  EXPECT_EQ(count.error().message, gone_port_text("COM7"));
}

}  // namespace
}  // namespace varno_test
