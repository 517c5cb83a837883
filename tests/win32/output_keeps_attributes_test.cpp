// A dump written over an existing file replaces its content and keeps what Windows keeps with the
// file itself: here its Hidden and System attributes, which a plain move of a new file would drop.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/file_io.hpp"
#include "support/win32/wide_text.hpp"

namespace varno_test {
namespace {

using varno_support::OutputFile;

// Fixture for a file in the temp folder, named after the process id so that parallel runs do not
// share it. create() lays down the old file, the test replaces it through OutputFile, and
// content() reads the result back through a handle of its own.
class ReplacedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::array<wchar_t, MAX_PATH + 1> folder{};
    ASSERT_GT(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()), 0u);
    path_ = std::wstring(folder.data()) + L"varno-keep-" +
            std::to_wstring(::GetCurrentProcessId()) + L".bin";
  }
  // DeleteFileW refuses a read-only file, so the attributes are reset first, whatever a test has
  // set.
  void TearDown() override {
    ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path_.c_str());
  }

  // The attributes go on last, once the content is written and the handle closed. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void create(const std::string& content, DWORD attributes) {
    HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                            nullptr));
    ::CloseHandle(file);
    ASSERT_TRUE(::SetFileAttributesW(path_.c_str(), attributes));
  }

  // Failures come back as marker strings because ASSERT macros need a void function; the caller's
  // comparison then shows them. At most 64 bytes are read, so longer content would be cut.
  std::string content() const {
    HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
    std::array<char, 64> buffer{};
    DWORD read = 0;
    const BOOL ok = ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr);
    ::CloseHandle(file);
    return ok ? std::string(buffer.data(), read) : "(cannot read)";
  }

  std::wstring path_;
};

TEST_F(ReplacedOutput, KeepsItsHiddenAndSystemAttributes) {
  create("old content", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

  auto output = OutputFile::open(varno_support::win32::utf8_from_wide(path_));
  ASSERT_TRUE(output.has_value()) << varno_support::report(output.error());
  EXPECT_TRUE(output->replaces());
  const std::vector<std::uint8_t> dump{'n', 'e', 'w'};
  const auto committed = output->commit(dump);
  ASSERT_TRUE(committed.has_value()) << varno_support::report(committed.error());

  // The new content is shorter than the old on purpose: writing over the start without truncating
  // would leave "new content".
  EXPECT_EQ(content(), "new");
  const DWORD attributes = ::GetFileAttributesW(path_.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without this check a missing file would pass both
  // tests below.
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_SYSTEM, 0u);
}

}  // namespace
}  // namespace varno_test
