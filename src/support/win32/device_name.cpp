#include "support/win32/device_name.hpp"

#include <winternl.h>

#include <cwctype>
#include <memory>
#include <vector>

#include "support/win32/wide_text.hpp"

namespace varno_support::win32 {
namespace {

// How long a handle's name may take: answered at once unless another program holds the file.
constexpr DWORD kNameQueryPatience = 1000;

// ObjectNameInformation of the object information classes (OBJECT_INFORMATION_CLASS in the
// driver kit): the object's name as an OBJECT_NAME_INFORMATION, a UNICODE_STRING followed by
// its characters.
constexpr int kObjectNameInformation = 1;
constexpr LONG kStatusSuccess = 0;
using QueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);

std::optional<std::wstring> final_path_name(HANDLE handle) {
  std::wstring name(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(),
                                                     static_cast<DWORD>(name.size()),
                                                     VOLUME_NAME_NT | FILE_NAME_OPENED);
    if (length == 0) return std::nullopt;
    if (length < name.size()) {
      name.resize(length);
      return name;
    }
    name.assign(length, L'\0');
  }
  return std::nullopt;
}

// NtQueryObject is found at run time, as ntdll is in every process: the program imports no
// more than it did.
std::optional<std::wstring> object_name(HANDLE handle) {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return std::nullopt;
  const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryObject")));
  if (query == nullptr) return std::nullopt;
  ULONG needed = 4096;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<UNICODE_STRING> buffer(needed / sizeof(UNICODE_STRING) + 1);
    const auto size = static_cast<ULONG>(buffer.size() * sizeof(UNICODE_STRING));
    const LONG status = query(handle, kObjectNameInformation, buffer.data(), size, &needed);
    if (status == kStatusSuccess) {
      const UNICODE_STRING& name = buffer.front();
      if (name.Buffer == nullptr || name.Length == 0) return std::nullopt;
      return std::wstring(name.Buffer, name.Length / sizeof(wchar_t));
    }
    if (needed <= size) return std::nullopt;
  }
  return std::nullopt;
}

struct NameQuery {
  HANDLE handle = nullptr;
  std::optional<std::wstring> name;
};

DWORD WINAPI query_name(void* parameter) {
  const std::unique_ptr<std::shared_ptr<NameQuery>> owned(
      static_cast<std::shared_ptr<NameQuery>*>(parameter));
  NameQuery& query = **owned;
  query.name = final_path_name(query.handle);
  if (!query.name) query.name = object_name(query.handle);
  return 0;
}

}  // namespace

std::optional<std::wstring> device_name_of(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // Asked here, as the C runtime asked it of each standard handle at start: a file or a pipe is
  // no device, and needs no thread.
  if (::GetFileType(handle) != FILE_TYPE_CHAR) return std::nullopt;
  auto query = std::make_shared<NameQuery>();
  query->handle = handle;
  auto parameter = std::make_unique<std::shared_ptr<NameQuery>>(query);
  const HANDLE thread = ::CreateThread(nullptr, 0, query_name, parameter.get(), 0, nullptr);
  if (thread == nullptr) return std::nullopt;
  static_cast<void>(parameter.release());
  const bool answered = ::WaitForSingleObject(thread, kNameQueryPatience) == WAIT_OBJECT_0;
  // A query still waiting is cancelled; it frees what it shares when it ends.
  if (!answered) ::CancelSynchronousIo(thread);
  ::CloseHandle(thread);
  if (!answered) return std::nullopt;
  return query->name;
}

std::wstring dos_device_name(const std::string& port) {
  std::wstring name = wide_from_utf8(port);
  if (name.starts_with(LR"(\\.\)") || name.starts_with(LR"(\\?\)")) name.erase(0, 4);
  while (name.ends_with(L':')) name.pop_back();
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
  return name;
}

std::optional<std::wstring> dos_device_target(const std::wstring& name) {
  // A name of a folder or file is no DOS device, and would be taken for a drive's path.
  if (name.empty() || name.find_first_of(L"\\/") != std::wstring::npos) return std::nullopt;
  std::wstring targets(1024, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        ::QueryDosDeviceW(name.c_str(), targets.data(), static_cast<DWORD>(targets.size()));
    if (length > 0) {
      // The current mapping is the first of the strings; the others are earlier ones.
      const std::wstring current(targets.c_str());
      if (current.empty()) return std::nullopt;
      return current;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    targets.assign(targets.size() * 32, L'\0');
  }
  return std::nullopt;
}

bool same_device_name(const std::wstring& first, const std::wstring& second) {
  if (first.empty() || first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (std::towupper(first[i]) != std::towupper(second[i])) return false;
  }
  return true;
}

}  // namespace varno_support::win32
