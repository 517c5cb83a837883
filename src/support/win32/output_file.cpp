// The output of a dump: a regular file replaced whole or not at all, anything else (NUL, CON, a
// pipe) written through in place.

#include <algorithm>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "support/file_io.hpp"
#include "support/win32/files.hpp"

namespace varno_support {

using win32_files::Handle;
using win32_files::path_error;

// How the output is written, decided by what the path names when it is opened.
enum class OutputKind : std::uint8_t {
  Replace,       // a regular file or a new one: a temporary file moved over it
  WriteThrough,  // a device (NUL, CON) or a pipe, written in place
};

struct detail::OutputFileState {
  explicit OutputFileState(std::string path) : named(std::move(path)) {}
  ~OutputFileState() {
    if (temporary.empty() || committed) return;
    if (file.valid()) file.close();
    DeleteFileW(temporary.c_str());
  }
  OutputFileState(const OutputFileState&) = delete;
  OutputFileState& operator=(const OutputFileState&) = delete;

  std::string named;       // the path as given, for messages
  OutputKind kind = OutputKind::Replace;  // until what is there says otherwise
  std::wstring target;     // the file written, links resolved where the system tells them
  std::wstring temporary;  // beside `target` once a replacement has made it
  Handle file;             // the temporary file, or the device or pipe written through
  DWORD kept_attributes = 0;  // what the replaced file's attributes hand on to its replacement
  bool committed = false;
};

namespace {

using State = detail::OutputFileState;

// The attributes a replaced file hands on to the new one, as the system's own replacement does.
// They are given to the temporary file before it takes the old one's place, so that they hold
// however the replacement is made (some systems' ReplaceFileW only moves the file).
constexpr DWORD kAttributesKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The path a handle's file has after every link on the way, or empty if the system cannot say.
std::wstring final_path(HANDLE file) {
  std::wstring path;
  DWORD needed = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  while (needed > 0) {
    path.assign(needed, L'\0');
    const DWORD written = GetFinalPathNameByHandleW(file, path.data(), needed, FILE_NAME_NORMALIZED);
    if (written == 0) return {};
    if (written < needed) {
      path.resize(written);
      return path;
    }
    needed = written;
  }
  return {};
}

// The temporary file beside the target, named here rather than by the system: its name may be
// as long as the folder's path allows, and it never leaves the target's folder.
Status open_replacement(State& state) {
  const auto separator = state.target.find_last_of(L"/\\");
  const std::wstring folder = separator == std::wstring::npos ? L"" : state.target.substr(0, separator + 1);
  const std::wstring name = separator == std::wstring::npos ? state.target : state.target.substr(separator + 1);
  if (name.empty()) return path_error(state.named, win32_files::kIsAFolder);

  const unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::wstring temporary =
        folder + L"." + name.substr(0, 100) + fmt::format(L".tmp-{:x}", seed + attempt * 7919);
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
      state.temporary = std::move(temporary);
      state.file = std::move(file);
      return {};
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return path_error(state.named, code);
  }
  return path_error(state.named, ERROR_FILE_EXISTS);
}

// The room for the whole dump, taken before the port is opened: a full disk is found now, not
// after the read. A file system that cannot reserve space is written as the bytes come.
Status reserve_space(const State& state, std::uint64_t size) {
  if (size == 0) return {};
  FILE_ALLOCATION_INFO allocation{};
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(state.file.get(), FileAllocationInfo, &allocation, sizeof allocation)) {
    return {};
  }
  const DWORD code = GetLastError();
  if (code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) return path_error(state.named, code);
  return {};
}

Status write_all(const State& state, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto portion = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(state.file.get(), bytes.data(), portion, &written, nullptr)) {
      return path_error(state.named, GetLastError());
    }
    bytes = bytes.subspan(written);
  }
  return {};
}

}  // namespace

Result<OutputFile> OutputFile::open(const std::string& path, const std::string& port,
                                    std::uint64_t reserve) {
  if (Status refused = win32_files::refuse_port(path, port); !refused) return forward_error(refused);
  auto state = std::make_unique<State>(path);
  Result<std::wstring> name = win32_files::system_path(path);
  if (!name) return forward_error(name);
  state->target = *name;

  const auto write_through = [&]() -> Result<OutputFile> {
    Handle device(CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device.valid()) return path_error(path, GetLastError());
    state->kind = OutputKind::WriteThrough;
    state->file = std::move(device);
    return OutputFile(std::move(state));
  };
  // A device name (NUL, CON) is written through or refused, never replaced by a file; CON, for
  // one, opens only for reading or for writing.
  if (win32_files::names_device(path)) return write_through();
  // Otherwise what is there already decides: opened without asking for any access, a pipe is told
  // apart from a file on disk, and a folder is seen as one.
  Handle existing(CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (existing.valid() && GetFileType(existing.get()) != FILE_TYPE_DISK) {
    existing.close();
    return write_through();
  }
  if (existing.valid()) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(existing.get(), &info)) {
      if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return path_error(path, win32_files::kIsAFolder);
      }
      // A read-only file could not be replaced at the end; say so now, before the dump is made.
      if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return path_error(path, ERROR_ACCESS_DENIED);
      state->kept_attributes = info.dwFileAttributes & kAttributesKept;
    }
    if (std::wstring resolved = final_path(existing.get()); !resolved.empty()) {
      state->target = std::move(resolved);
    }
  }
  if (Status opened = open_replacement(*state); !opened) return forward_error(opened);
  if (Status reserved = reserve_space(*state, reserve); !reserved) return forward_error(reserved);
  return OutputFile(std::move(state));
}

Result<std::optional<OutputFile>> OutputFile::standard_output(const std::string&) {
  return std::nullopt;
}

OutputFile::OutputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

bool OutputFile::replaces() const { return state_->kind == OutputKind::Replace; }

Status OutputFile::commit(std::span<const std::uint8_t> bytes) {
  State& state = *state_;
  if (auto written = write_all(state, bytes); !written) return written;
  if (!replaces()) {
    if (!state.file.close()) return path_error(state.named, GetLastError());
    return {};
  }
  if (!FlushFileBuffers(state.file.get())) return path_error(state.named, GetLastError());
  if (!state.file.close()) return path_error(state.named, GetLastError());
  if (state.kept_attributes != 0 &&
      !SetFileAttributesW(state.temporary.c_str(), state.kept_attributes)) {
    return path_error(state.named, GetLastError());
  }
  // An existing file is replaced keeping its attributes (Hidden, System), its security and its
  // other streams, as the system's own replacement does; a new one is moved into place.
  if (!ReplaceFileW(state.target.c_str(), state.temporary.c_str(), nullptr,
                    REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    const DWORD replace_error = GetLastError();
    if (replace_error != ERROR_FILE_NOT_FOUND) return path_error(state.named, replace_error);
    if (!MoveFileExW(state.temporary.c_str(), state.target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return path_error(state.named, GetLastError());
    }
  }
  state.committed = true;
  return {};
}

}  // namespace varno_support
