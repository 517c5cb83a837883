/*
 * Checks that the port names come from the data of a registry key's string values, and that a port
 * which does not exist fails to open with an error text. The registry tests fill a scratch key
 * through the fixture and read it back by its path, so they do not depend on the ports of the
 * machine. The tests of opening use no fixture.
 */
#include "serial/win32/port_registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "serial/named_by_path.hpp"
#include "serial/open.hpp"

namespace varno_test {
namespace {

using namespace varno_serial;
using namespace varno_serial::win32;

using ::testing::ElementsAre;

// A key of our own under HKEY_CURRENT_USER laid out like SERIALCOMM, removed afterwards.
class PortRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs at the same time from sharing, or deleting, each other's key.
    subkey_ = L"Software\\varno-tool-test-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even after a fatal failure in SetUp, so the key may never have
    // been opened.
    if (key_ != nullptr) ::RegCloseKey(key_);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
  }

  // `bytes` lets a test store a string without its terminating null, as some drivers do.
  void set(const wchar_t* name, const std::wstring& data, DWORD type = REG_SZ, bool with_null = true) {
    // The registry counts bytes, not characters: COM10 takes 12 with its null and 10 without.
    const DWORD bytes = static_cast<DWORD>((data.size() + (with_null ? 1 : 0)) * sizeof(wchar_t));
    ASSERT_EQ(::RegSetValueExW(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()), bytes),
              ERROR_SUCCESS);
  }

  std::wstring subkey_;
  HKEY key_ = nullptr;
};

TEST_F(PortRegistryTest, TheValueDataAreThePortNames) {
  set(L"\\Device\\Serial0", L"COM3");
  set(L"\\Device\\VCP0", L"COM10", REG_SZ, false);
  set(L"\\Device\\Serial1", L"COM1");
  const auto names = read_port_names(HKEY_CURRENT_USER, subkey_.c_str());
  ASSERT_TRUE(names.has_value()) << names.error().message();
  // Compared in any order, since the registry promises none for its values.
  EXPECT_THAT(*names, ::testing::UnorderedElementsAre("COM3", "COM10", "COM1"));
}

TEST_F(PortRegistryTest, ValuesThatAreNotPortNamesAreLeftOut) {
  // A number and an empty string are skipped one by one; neither fails the read or hides COM4.
  const DWORD number = 7;
  ASSERT_EQ(::RegSetValueExW(key_, L"\\Device\\Odd", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
            ERROR_SUCCESS);
  set(L"\\Device\\Empty", L"");
  set(L"\\Device\\Serial2", L"COM4");
  const auto names = read_port_names(HKEY_CURRENT_USER, subkey_.c_str());
  ASSERT_TRUE(names.has_value()) << names.error().message();
  EXPECT_THAT(*names, ElementsAre("COM4"));
}

TEST_F(PortRegistryTest, AnEmptyOrMissingKeyIsAnEmptyList) {
  auto empty = read_port_names(HKEY_CURRENT_USER, subkey_.c_str());
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // A key that does not exist gives success with no names, not an error.
  const std::wstring missing = subkey_ + L"\\absent";
  auto none = read_port_names(HKEY_CURRENT_USER, missing.c_str());
  ASSERT_TRUE(none.has_value()) << none.error().message();
  EXPECT_TRUE(none->empty());
}

TEST(OpenPort, AnAbsentPortFailsWithTheSystemsText) {
  const auto port = open_port("COM199");
  ASSERT_FALSE(port.has_value());
  EXPECT_FALSE(port.error().message().empty());
  EXPECT_EQ(port.error().chain().size(), 1u);
}

TEST(OpenPort, NamesAreNeverDevicePaths) {
  EXPECT_FALSE(is_openable_device_path("COM5"));
  EXPECT_FALSE(is_openable_device_path("C:\\Windows\\win.ini"));
}

}  // namespace
}  // namespace varno_test
