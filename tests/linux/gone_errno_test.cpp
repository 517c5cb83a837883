// A terminal whose device has gone fails with EIO, ENODEV or ENXIO: each is the PortGone kind,
// which the link never retries, with a text that names the port; every other errno keeps the
// system's own text.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "common/texts.hpp"
#include "serial/linux/io_error.hpp"

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::linux;

TEST(GonePortErrno, IsThePortGoneKindNamingThePort) {
  for (const int code : {EIO, ENODEV, ENXIO}) {
    EXPECT_EQ(port_io_error(code, "/dev/ttyUSB3"),
              (IoError{IoErrorKind::PortGone, gone_port_text("/dev/ttyUSB3")}))
        << std::strerror(code);
  }
}

TEST(GonePortErrno, OtherErrnoValuesKeepTheSystemsText) {
  struct Case {
    int code;
    IoErrorKind kind;
  };
  for (const Case c : {Case{EBADF, IoErrorKind::Other}, Case{EINVAL, IoErrorKind::Other},
                       Case{EPERM, IoErrorKind::Other}, Case{EINTR, IoErrorKind::Interrupted},
                       Case{EAGAIN, IoErrorKind::WouldBlock}}) {
    EXPECT_EQ(port_io_error(c.code, "/dev/ttyUSB3"),
              (IoError{c.kind, varno_support::linux::system_text(c.code)}))
        << std::strerror(c.code);
  }
}

}  // namespace
}  // namespace varno_test
