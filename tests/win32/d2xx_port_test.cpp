// The D2XX port's logic over a fake driver: status codes to error kinds, the set-up calls and the
// time-out mapping, the latency timer (1, else 2, given back on close), and which adapter is
// opened for a port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "serial/port_texts.hpp"
#include "serial/win32/d2xx_choice.hpp"
#include "serial/win32/d2xx_device.hpp"
#include "serial/win32/d2xx_serial_port.hpp"
#include "support/interruption.hpp"
#include "win32/fake_d2xx.hpp"

namespace varno_test {
namespace {

using namespace std::chrono_literals;
using namespace varno_serial;
using namespace varno_serial::win32;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The key's third part is tried as a serial number twice: whole, as A9GHSKXIA, then without the
// last letter, as A9GHSKXI, which is the form the fake lists.
constexpr const char* kKey = "VID_0403+PID_6001+A9GHSKXIA";

// The port's one FTDIBUS entry, with the default timer.
const std::vector<FtdiDevice> kEntries{{kKey, 16}};

// One single-channel adapter on COM7, as D2XX lists it: the serial without the channel letter.
class D2xxPortTest : public ::testing::Test {
 protected:
  // The fields are the serial number, the location the device is opened by, its COM number, and
  // whether another program holds it open.
  D2xxPortTest() { fake_.devices = {{"A9GHSKXI", 0x21, 7, false}}; }

  // Opens the adapter and then forgets the set-up calls, so that fake_.calls holds just what the
  // test itself causes. On failure it records the error and returns null, which the caller has to
  // check before using the port. The port calls into fake_ even while closing, so it must be
  // destroyed before the fixture is.
  std::unique_ptr<D2xxSerialPort> open(std::chrono::milliseconds timeout = 1000ms) {
    auto opened = open_d2xx_device(fake_.library(), kEntries, "COM7", kMcuLine, timeout);
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().message());
    if (!opened) return nullptr;
    fake_.calls.clear();
    return std::move(*opened);
  }

  FakeD2xx fake_;
};

// The order matters. The COM number is asked for right after the open, so a wrong adapter can be
// closed before its line settings are touched. The timer comes last, so a refusal in an earlier
// step leaves nothing to give back. It is read twice: first for the value to restore on close, 16,
// then to see what the chip really holds, 1.
TEST_F(D2xxPortTest, SetsTheLineUpAsTheComPathDoesThenLowersTheTimerToOne) {
  auto opened = open_d2xx_device(fake_.library(), kEntries, "COM7", kMcuLine, 1000ms);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ((*opened)->latency().before, 16);
  EXPECT_EQ((*opened)->latency().now, 1);
  EXPECT_THAT(fake_.calls,
              ElementsAre("FT_CreateDeviceInfoList", "FT_GetDeviceInfoDetail 0", "FT_OpenEx 4 0x21",
                          "FT_GetComPortNumber", "FT_SetBitMode 0x00 0", "FT_SetBaudRate 115200",
                          "FT_SetDataCharacteristics 8 0 0", "FT_SetFlowControl 0x0000",
                          "FT_SetDtr", "FT_SetRts", "FT_SetTimeouts 1000 1000", "FT_Purge 3",
                          "FT_GetLatencyTimer", "FT_SetLatencyTimer 1", "FT_GetLatencyTimer"));
}

// Data bits, stop bits and parity go to the driver in that order, each as its own code: 7, then 2
// for two stop bits, then 2 for even parity. XON/XOFF is 0x0400, where no flow control is 0x0000.
TEST_F(D2xxPortTest, EachFieldOfTheLineConfigurationGoesToItsCall) {
  const LineConfig seven_even_two{9600, 7, Parity::Even, StopBits::Two, FlowControl::XonXoff, true};
  auto opened = open_d2xx_device(fake_.library(), kEntries, "COM7", seven_even_two, 1000ms);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_THAT(fake_.calls_of("FT_SetBaudRate"), ElementsAre("FT_SetBaudRate 9600"));
  EXPECT_THAT(fake_.calls_of("FT_SetDataCharacteristics"),
              ElementsAre("FT_SetDataCharacteristics 7 2 2"));
  EXPECT_THAT(fake_.calls_of("FT_SetFlowControl"), ElementsAre("FT_SetFlowControl 0x0400"));
}

// D2XX frames 7 or 8 data bits, so 5 has no code to send. The refusal must leave the adapter
// closed, and its text names the line that was asked for.
TEST_F(D2xxPortTest, ALineTheChipCannotFrameIsRefusedBeforeAnyLineCall) {
  LineConfig five_bits = kMcuLine;
  five_bits.data_bits = 5;
  auto opened = open_d2xx_device(fake_.library(), kEntries, "COM7", five_bits, 1000ms);
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error().message(), HasSubstr("cannot set 115200 baud, 5 data bits"));
  EXPECT_TRUE(fake_.calls_of("FT_SetBaudRate").empty());
  EXPECT_TRUE(fake_.open_locations.empty());
}

// One value serves for reading and writing, kept between 1 and 2147483647. Thirty days are
// 2592000000 ms, which is above the upper bound and becomes 2147483647; 0 becomes 1.
TEST_F(D2xxPortTest, BothTimeOutsAreThePortsReadTimeOutKeptWithinWhatTheDriverTakes) {
  const struct {
    std::chrono::milliseconds timeout;
    const char* call;
  } cases[] = {
      {1000ms, "FT_SetTimeouts 1000 1000"},
      {250ms, "FT_SetTimeouts 250 250"},
      {0ms, "FT_SetTimeouts 1 1"},  // 0 would not wait at all
      // Thirty days: more than the largest constant every driver honours, as on the COM path.
      {std::chrono::hours(24 * 30), "FT_SetTimeouts 2147483647 2147483647"},
  };
  for (const auto& c : cases) {
    // A fake for each case, so that the list of FT_SetTimeouts calls holds this case's one call.
    FakeD2xx fake;
    fake.devices = {{"A9GHSKXI", 0x21, 7, false}};
    auto opened = open_d2xx_device(fake.library(), kEntries, "COM7", kMcuLine, c.timeout);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_THAT(fake.calls_of("FT_SetTimeouts"), ElementsAre(c.call));
  }
}

// Only a refusal of 1 leads to the attempt with 2. When 2 is refused as well, the opening fails
// with the driver's status instead of going on with a slow timer, and the device is closed again.
TEST_F(D2xxPortTest, AChipThatRefusesOneGetsTwoAndOneThatRefusesBothIsLeftAlone) {
  fake_.refused_latencies = {1};
  auto two = open_d2xx_device(fake_.library(), kEntries, "COM7", kMcuLine, 1000ms);
  ASSERT_TRUE(two) << two.error().message();
  EXPECT_EQ((*two)->latency().now, 2);
  EXPECT_THAT(fake_.calls_of("FT_SetLatencyTimer"),
              ElementsAre("FT_SetLatencyTimer 1", "FT_SetLatencyTimer 2"));
  // The reset goes through the result to the port it owns: the port is destroyed, which restores
  // the 16 ms it found when it was opened.
  two->reset();
  EXPECT_EQ(fake_.latency, 16) << "given back on close";

  fake_.refused_latencies = {1, 2};
  fake_.calls.clear();
  auto none = open_d2xx_device(fake_.library(), kEntries, "COM7", kMcuLine, 1000ms);
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message(),
              HasSubstr("FT_SetLatencyTimer failed with FT_INVALID_PARAMETER (6)"));
  // The last call is the close itself. No setting was accepted, so the timer still holds the 16 ms
  // it had.
  EXPECT_EQ(fake_.calls.back(), "FT_Close");
  EXPECT_TRUE(fake_.open_locations.empty());
  EXPECT_EQ(fake_.latency, 16);
}

// The timer has to be restored before FT_Close, because setting it needs the open handle. The
// destructor does both, so a failed read does not keep the timer from being given back.
TEST_F(D2xxPortTest, ClosingGivesTheTimerBackFirstWhateverEndedTheRun) {
  auto port = open();
  ASSERT_NE(port, nullptr);
  // A run ended by a gone device still tries: the device may answer again.
  fake_.refusing["FT_Read"] = d2xx::kIoError;
  // Nothing is queued, so the read asks the driver for one byte and that call fails. The port
  // keeps its handle after the error, which is what lets the close below still reach the device.
  std::array<std::uint8_t, 1> byte{};
  ASSERT_FALSE(port->read(byte));
  port.reset();
  EXPECT_THAT(fake_.calls,
              ElementsAre("FT_GetQueueStatus", "FT_Read 1", "FT_SetLatencyTimer 16", "FT_Close"));
  EXPECT_TRUE(fake_.open_locations.empty());
}

// Each of these nine steps is refused in turn, and each time the device must end up closed.
// FT_SetLatencyTimer is not in the list because a refusal of 1 is followed by a second attempt,
// which has its own test. Since the timer is lowered last, no failure here may have changed it.
TEST_F(D2xxPortTest, AnySetUpStepRefusedClosesTheDeviceAndSaysWhich) {
  for (const char* function :
       {"FT_SetBitMode", "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_SetDtr",
        "FT_SetRts", "FT_SetTimeouts", "FT_Purge", "FT_GetLatencyTimer"}) {
    FakeD2xx fake;
    fake.devices = {{"A9GHSKXI", 0x21, 7, false}};
    fake.refusing[function] = d2xx::kIoError;
    auto opened = open_d2xx_device(fake.library(), kEntries, "COM7", kMcuLine, 1000ms);
    ASSERT_FALSE(opened) << function;
    EXPECT_EQ(opened.error().message(), std::string(function) + " failed with FT_IO_ERROR (4)");
    EXPECT_TRUE(fake.open_locations.empty()) << function;
    EXPECT_TRUE(fake.calls_of("FT_SetLatencyTimer").empty()) << function;
  }
}

// Four statuses mean that the device is gone and give the same text as on the COM path. The others
// keep the driver's answer: by name where the status has one, as for 18, and by number where it
// has none, as for 77.
TEST_F(D2xxPortTest, StatusCodesAreErrorKindsAsOnTheComPath) {
  const struct {
    d2xx::Status status;
    IoErrorKind kind;
    std::string text;
  } cases[] = {
      {d2xx::kIoError, IoErrorKind::PortGone, gone_text("COM7")},
      {d2xx::kDeviceNotFound, IoErrorKind::PortGone, gone_text("COM7")},
      {d2xx::kInvalidHandle, IoErrorKind::PortGone, gone_text("COM7")},
      {d2xx::kDeviceNotOpened, IoErrorKind::PortGone, gone_text("COM7")},
      {d2xx::kInsufficientResources, IoErrorKind::Other,
       "The adapter's D2XX driver answered FT_INSUFFICIENT_RESOURCES (5)"},
      {18, IoErrorKind::Other, "The adapter's D2XX driver answered FT_OTHER_ERROR (18)"},
      {77, IoErrorKind::Other, "The adapter's D2XX driver answered status 77"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(d2xx_io_error(c.status, "COM7"), (IoError{c.kind, c.text})) << c.status;
  }
  // Each operation reports its failure so.
  auto port = open();
  ASSERT_NE(port, nullptr);
  // The queue status is left working, so the read gets past it and fails in FT_Read, the call
  // under test.
  fake_.refusing = {{"FT_Read", d2xx::kIoError}, {"FT_Write", d2xx::kDeviceNotFound},
                    {"FT_Purge", d2xx::kInsufficientResources}};
  std::array<std::uint8_t, 1> byte{};
  const std::array<std::uint8_t, 2> two{1, 2};
  EXPECT_EQ(port->read(byte).error().kind, IoErrorKind::PortGone);
  EXPECT_EQ(port->write_all(two).error().kind, IoErrorKind::PortGone);
  EXPECT_EQ(port->clear_input().error().kind, IoErrorKind::Other);
}

// The size asked for is the smaller of the buffer and the queue. With three bytes queued, a buffer
// of 2 asks for 2 and a buffer of 8 then asks for the 1 left over. Asking for all 8 would make
// FT_Read wait out its time-out for bytes that may not come, delaying the one already there.
TEST_F(D2xxPortTest, ReadsWhatIsQueuedInOneCallAndWaitsForOneByteOnlyWhenNothingIs) {
  auto port = open();
  ASSERT_NE(port, nullptr);
  fake_.incoming = {0x06, 0x00, 0x7e};
  std::array<std::uint8_t, 2> two{};
  ASSERT_EQ(port->read(two), 2u);
  EXPECT_EQ(two, (std::array<std::uint8_t, 2>{0x06, 0x00}));
  std::array<std::uint8_t, 8> eight{};
  ASSERT_EQ(port->read(eight), 1u);
  EXPECT_EQ(eight[0], 0x7e);
  const auto nothing = port->read(eight);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), timed_out());
  EXPECT_EQ(nothing.error().message, "Operation timed out");
  // At most the buffer's size, at most what is queued; one byte when nothing is, which FT_Read
  // waits the read time-out for.
  EXPECT_THAT(fake_.calls, ElementsAre("FT_GetQueueStatus", "FT_Read 2", "FT_GetQueueStatus", "FT_Read 1",
                                       "FT_GetQueueStatus", "FT_Read 1"));
  // A failing queue status is an error of the read itself. It must not pass for an empty queue,
  // which would turn a gone device into a time-out.
  fake_.refusing["FT_GetQueueStatus"] = d2xx::kIoError;
  EXPECT_EQ(port->read(eight).error(), port_gone("COM7"));
}

// A chip may answer the setting with success and still keep its old value, so asked and now are
// held apart: here 1 and 16. The advice goes by the value read back; otherwise it would rule out
// the timer while the timer is what slows the link.
TEST_F(D2xxPortTest, TheTimerIsReadBackAfterSettingAndAChipThatKeptItsValueSaysSo) {
  fake_.keeps_latency = true;
  auto opened = open_d2xx_device(fake_.library(), kEntries, "COM7", kMcuLine, 1000ms);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ((*opened)->latency().before, 16);
  EXPECT_EQ((*opened)->latency().asked, 1);
  EXPECT_EQ((*opened)->latency().now, 16);
  EXPECT_THAT((*opened)->slow_link_advice(),
              HasSubstr("the chip holds 16 ms, although this tool set it to 1 ms through FTDI's "
                        "D2XX driver"));
  EXPECT_THAT((*opened)->slow_link_advice(), HasSubstr("Latency Timer (msec)"));
  opened->reset();  // closed while its fake is the current one
  EXPECT_EQ(fake_.latency, 16);

  // The counterpart: a chip that takes the 1 ms gets advice that rules the timer out. This fake is
  // declared before the port that uses it, so the port is closed first at the end of the test.
  FakeD2xx obeying;
  obeying.devices = {{"A9GHSKXI", 0x21, 7, false}};
  auto set = open_d2xx_device(obeying.library(), kEntries, "COM7", kMcuLine, 1000ms);
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ((*set)->latency().now, 1);
  EXPECT_THAT((*set)->slow_link_advice(), HasSubstr("is not the cause: it is set to 1 ms"));
}

// With room for 3 bytes a call, 7 bytes take three calls. Each goes on where the last one stopped
// and asks for what remains: 7, then 4, then 1. Comparing the bytes written shows that none is
// skipped or sent twice.
TEST_F(D2xxPortTest, WritesEveryByteAcrossShortWritesAndAStuckPortIsTheWriteTimeOut) {
  auto port = open();
  ASSERT_NE(port, nullptr);
  fake_.write_room = 3;
  const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(port->write_all(bytes));
  EXPECT_EQ(fake_.written, bytes);
  EXPECT_THAT(fake_.calls, ElementsAre("FT_Write 7", "FT_Write 4", "FT_Write 1"));

  // A call that takes no byte counts as the write time-out. Without that rule the loop would ask
  // for the same 7 bytes again and again and never end.
  fake_.write_room = 0;
  const auto stuck = port->write_all(bytes);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error(), write_timed_out());
}

// The set-up purges with 3, both directions; here it is 1, receive only, so bytes still waiting to
// be sent are kept.
TEST_F(D2xxPortTest, ClearingInputPurgesTheReceiveBufferOnly) {
  auto port = open();
  ASSERT_NE(port, nullptr);
  ASSERT_TRUE(port->clear_input());
  EXPECT_THAT(fake_.calls, ElementsAre("FT_Purge 1"));
}

// A byte is ready to be read, yet the stop request wins, and the write sends nothing. The empty
// call list proves that the request is looked at before the driver is, so neither operation can
// start a wait.
TEST_F(D2xxPortTest, AStopRequestEndsReadsAndWritesBeforeTheDriverIsCalled) {
  auto port = open();
  ASSERT_NE(port, nullptr);
  fake_.incoming = {0x06};
  varno_support::interruption::request(varno_support::interruption::kInterruptStatus);
  std::array<std::uint8_t, 1> byte{};
  const std::array<std::uint8_t, 1> one{0x7e};
  const auto read = port->read(byte);
  const auto written = port->write_all(one);
  // The request is shared by the whole process. It is cleared before the assertions, because a
  // failed ASSERT leaves the test at once and would leave later tests with a stopped port.
  varno_support::interruption::clear_for_tests();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), stop_requested());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), stop_requested());
  EXPECT_TRUE(fake_.calls.empty());
}

// The list gives serial numbers but no COM numbers, so a device with a matching serial is opened
// and then asked for its port. If that is not COM7, it is closed and the next match is tried: of
// two adapters sharing a serial, 0x21 turns out to be COM9 and 0x22 is kept. A device held by
// another program hides its serial and is not opened; it only changes the reason given.
TEST(D2xxDeviceChoice, OnlyTheAdapterWhoseSerialMatchesAndWhoseComPortIsTheNamedOneIsUsed) {
  using Devices = std::vector<FakeD2xx::Device>;
  const struct {
    const char* what;
    const char* key;
    Devices devices;
    std::optional<DWORD> used;   // the location opened and kept
    std::vector<std::string> opens;  // every FT_OpenEx made
    const char* reason;          // the error, when none is used
  } cases[] = {
      {"single channel: serial without the letter", kKey,
       Devices{{"OTHER1", 0x11, 3, false}, {"A9GHSKXI", 0x21, 7, false}}, 0x21,
       {"FT_OpenEx 4 0x21"}, ""},
      {"multi-channel: the channel's own serial first", "VID_0403+PID_6010+FT4XYZB",
       Devices{{"FT4XYZA", 0x31, 6, false}, {"FT4XYZB", 0x32, 7, false}}, 0x32,
       {"FT_OpenEx 4 0x32"}, ""},
      {"the serial's adapter is another COM port", kKey, Devices{{"A9GHSKXI", 0x21, 9, false}},
       std::nullopt, {"FT_OpenEx 4 0x21"}, "the adapter A9GHSKXI is COM9"},
      {"two adapters share the serial", kKey,
       Devices{{"A9GHSKXI", 0x21, 9, false}, {"A9GHSKXI", 0x22, 7, false}}, 0x22,
       {"FT_OpenEx 4 0x21", "FT_OpenEx 4 0x22"}, ""},
      {"no COM port", kKey, Devices{{"A9GHSKXI", 0x21, -1, false}}, std::nullopt,
       {"FT_OpenEx 4 0x21"}, "the adapter A9GHSKXI has no COM port"},
      // Listed as the library lists a device open in another process: no serial, no location.
      {"open in another program", kKey, Devices{{"A9GHSKXI", 0x21, 7, true}}, std::nullopt, {},
       "an adapter the driver lists is open in another program, which hides its serial number; "
       "no other has serial number A9GHSKXIA or A9GHSKXI"},
      {"two open in another program", kKey,
       Devices{{"A9GHSKXI", 0x21, 7, true}, {"OTHER1", 0x11, 3, true}, {"OTHER2", 0x12, 4, false}},
       std::nullopt, {},
       "2 adapters the driver lists are open in another program, which hides their serial "
       "numbers; no other has serial number A9GHSKXIA or A9GHSKXI"},
      {"no such serial", kKey, Devices{{"OTHER1", 0x11, 7, false}}, std::nullopt, {},
       "the driver lists no adapter with serial number A9GHSKXIA or A9GHSKXI"},
      {"no device", kKey, Devices{}, std::nullopt, {},
       "the driver lists no adapter with serial number A9GHSKXIA or A9GHSKXI"},
      {"a key without a serial", "FTDIBUS-ODD", Devices{{"A9GHSKXI", 0x21, 7, false}},
       std::nullopt, {}, "the key FTDIBUS-ODD holds no serial number"},
  };
  for (const auto& c : cases) {
    FakeD2xx fake;
    fake.devices = c.devices;
    auto opened = open_d2xx_device(fake.library(), {{c.key, 16}}, "COM7", kMcuLine, 1000ms);
    // The full list of opens is compared, so opening an adapter whose serial does not match fails
    // the case even if it is closed again.
    EXPECT_EQ(fake.calls_of("FT_OpenEx"), c.opens) << c.what;
    if (c.used) {
      ASSERT_TRUE(opened) << c.what << ": " << opened.error().message();
      EXPECT_THAT(fake.open_locations, ElementsAre(*c.used)) << c.what;
    } else {
      ASSERT_FALSE(opened) << c.what;
      EXPECT_EQ(opened.error().message(), c.reason) << c.what;
      EXPECT_TRUE(fake.open_locations.empty()) << c.what << ": every device opened was closed";
    }
  }
}

// The entries are gone through in their own order, not the driver's: with both adapters listed,
// the stale entry wins because it comes first. The serial number is all there is to go by, so an
// adapter open elsewhere matches no entry.
TEST(D2xxDeviceChoice, TheEntryTheAdviceQuotesIsTheOneWhoseAdapterTheDriverLists) {
  using Entries = std::vector<FtdiDevice>;
  using Devices = std::vector<FakeD2xx::Device>;
  const FtdiDevice stale{"VID_0403+PID_6001+OLD00001A", 1};
  const FtdiDevice present{kKey, 16};
  const struct {
    const char* what;
    Entries entries;
    Devices devices;
    std::optional<FtdiDevice> listed;
  } cases[] = {
      {"the stale entry first", Entries{stale, present}, Devices{{"A9GHSKXI", 0x21, 7, false}}, present},
      {"both listed: the first", Entries{stale, present},
       Devices{{"A9GHSKXI", 0x21, 7, false}, {"OLD00001", 0x22, 8, false}}, stale},
      {"none listed", Entries{stale, present}, Devices{{"OTHER1", 0x11, 3, false}}, std::nullopt},
      {"open elsewhere: no serial to go by", Entries{stale, present},
       Devices{{"A9GHSKXI", 0x21, 7, true}}, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeD2xx fake;
    fake.devices = c.devices;
    EXPECT_EQ(listed_entry(fake.functions(), c.entries), c.listed) << c.what;
    EXPECT_TRUE(fake.calls_of("FT_OpenEx").empty()) << c.what << ": nothing is opened";
  }
}

// The error names the call and the status, so its text can be given as the reason for using the
// COM port instead.
TEST(D2xxDeviceChoice, TheOpenRefusedIsAReasonToFallBack) {
  FakeD2xx fake;
  fake.devices = {{"A9GHSKXI", 0x21, 7, false}};
  fake.refusing["FT_OpenEx"] = d2xx::kDeviceNotOpened;
  auto opened = open_d2xx_device(fake.library(), kEntries, "COM7", kMcuLine, 1000ms);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "FT_OpenEx failed with FT_DEVICE_NOT_OPENED (3)");
  EXPECT_TRUE(fake.calls_of("FT_Set").empty());
}

// A key gives its third part, and a second candidate without the last character when that is a
// letter; 12345 ends in a digit and stays the only one. A port name is COM in either case followed
// by a number from 1 up, with no leading zero and nothing after it, so COM07 and COM7x give no
// number.
TEST(D2xxDeviceChoice, SerialsAndComNumbersFromTheirTexts) {
  EXPECT_THAT(serial_candidates("VID_0403+PID_6001+A9GHSKXIA"), ElementsAre("A9GHSKXIA", "A9GHSKXI"));
  EXPECT_THAT(serial_candidates("VID_0403+PID_6001+12345"), ElementsAre("12345"));
  EXPECT_TRUE(serial_candidates("VID_0403+PID_6001+").empty());
  EXPECT_TRUE(serial_candidates("VID_0403+PID_6001").empty());
  const struct {
    const char* name;
    std::optional<long> number;
  } ports[] = {{"COM7", 7},  {"com12", 12},       {"COM", std::nullopt}, {"COM0", std::nullopt},
               {"COM07", std::nullopt}, {"COM7x", std::nullopt}, {"LPT1", std::nullopt},
               {"COM-1", std::nullopt}};
  for (const auto& p : ports) EXPECT_EQ(com_port_number(p.name), p.number) << p.name;
}

// No reason means that D2XX is worth trying. A timer of 1 or 2 ms is as low as this path would set
// it, so there is nothing to gain; 3 ms or an unknown value is worth the attempt. One slow entry
// among several is enough, since the adapter plugged in may be that one.
TEST(D2xxDeviceChoice, OnlyASlowOrUnknownFtdiTimerIsWorthTheD2xxPath) {
  using Entries = std::vector<FtdiDevice>;
  constexpr const char* kOld = "VID_0403+PID_6001+OLD00001A";
  const struct {
    Entries entries;
    bool forced_com;
    std::optional<std::string> reason;
  } cases[] = {
      {Entries{{kKey, 16}}, false, std::nullopt},
      {Entries{{kKey, 3}}, false, std::nullopt},
      {Entries{{kKey, std::nullopt}}, false, std::nullopt},
      {Entries{{kKey, 2}}, false, "its latency timer is 2 ms already"},
      {Entries{{kKey, 1}}, false, "its latency timer is 1 ms already"},
      // Which of several is plugged in only the driver's list tells.
      {Entries{{kOld, 1}, {kKey, 16}}, false, std::nullopt},
      {Entries{{kOld, 1}, {kKey, 2}}, false, "its latency timer is 2 ms already"},
      {Entries{}, false, "no FTDI adapter's entry in the registry names it"},
      {Entries{{kKey, 16}}, true, "VARNO_NO_D2XX is set"},
  };
  for (const auto& c : cases) EXPECT_EQ(d2xx_not_wanted(c.entries, c.forced_com), c.reason);
}

// The timer is looked at again once the driver's list has shown which entry is present. With a
// stale entry at 16 ms and the present one at 1 ms, the entries alone would not rule D2XX out, but
// the adapter found needs no change, so it is not opened.
TEST(D2xxDeviceChoice, OfSeveralEntriesForThePortTheOneWhoseAdapterTheDriverListsIsOpened) {
  using Entries = std::vector<FtdiDevice>;
  const FtdiDevice stale{"VID_0403+PID_6001+OLD00001A", 16};
  const FtdiDevice present{kKey, 16};
  const struct {
    const char* what;
    Entries entries;
    std::vector<std::string> opens;
    const char* reason;  // empty: opened
  } cases[] = {
      {"the stale entry first", Entries{stale, present}, {"FT_OpenEx 4 0x21"}, ""},
      {"the stale entry last", Entries{present, stale}, {"FT_OpenEx 4 0x21"}, ""},
      {"the adapter's own timer is low already", Entries{stale, {kKey, 1}}, {},
       "its latency timer is 1 ms already"},
      {"only stale entries", Entries{stale}, {},
       "the driver lists no adapter with serial number OLD00001A or OLD00001"},
  };
  for (const auto& c : cases) {
    FakeD2xx fake;
    fake.devices = {{"A9GHSKXI", 0x21, 7, false}};
    auto opened = open_d2xx_device(fake.library(), c.entries, "COM7", kMcuLine, 1000ms);
    EXPECT_EQ(fake.calls_of("FT_OpenEx"), c.opens) << c.what;
    if (std::string(c.reason).empty()) {
      EXPECT_TRUE(opened) << c.what << ": " << (opened ? "" : opened.error().message());
    } else {
      ASSERT_FALSE(opened) << c.what;
      EXPECT_EQ(opened.error().message(), c.reason) << c.what;
    }
  }
}

}  // namespace
}  // namespace varno_test
