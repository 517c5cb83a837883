// The output of a dump: a regular file replaced whole or not at all, anything else written
// through in place.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/file_io.hpp"
#include "support/interruption.hpp"
#include "support/log.hpp"
#include "support/linux/descriptor.hpp"
#include "support/linux/files.hpp"
#include "support/linux/link_walk.hpp"
#include "support/linux/replace_rules.hpp"
#include "support/linux/signal_held.hpp"
#include "support/linux/standard_descriptors.hpp"
#include "support/linux/system_text.hpp"

namespace varno_support {

using linux::Descriptor;
using linux_files::folder_of;
using linux_files::name_of;
using linux_files::path_error;
using linux_files::PipeWait;

// How the output is written, decided by what the path names when it is opened.
enum class OutputKind : std::uint8_t {
  Replace,        // a regular file or a new one: a temporary file renamed over it
  WriteThrough,   // a FIFO or a device, written in place
  OwnDescriptor,  // one of this process's descriptors, named as /dev/stdout is
};

struct detail::OutputFileState {
  OutputFileState(std::string path, PipeWait pipe_wait, OutputKind how)
      : named(std::move(path)), wait(pipe_wait), kind(how) {}
  ~OutputFileState() {
    if (!temporary.empty() && !committed) ::unlink(temporary.c_str());
  }
  OutputFileState(const OutputFileState&) = delete;
  OutputFileState& operator=(const OutputFileState&) = delete;

  std::string named;  // the path as given, for messages
  PipeWait wait;
  OutputKind kind;
  std::string target;     // the file written: the path with its symbolic links resolved
  std::string temporary;  // beside `target`, once a replacement has made it
  Descriptor file;        // the temporary file, or the device, FIFO or descriptor written through
  bool committed = false;
  std::uint64_t reserved = 0;  // the size the temporary file was given up front
};

namespace {

using State = detail::OutputFileState;

// The names of the extended attributes of `path` (a file, not a link), as listxattr gives them:
// each ends with a zero byte. None when they cannot be listed.
std::vector<std::string> attribute_names(const std::string& path) {
  std::vector<std::string> names;
  for (;;) {
    const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return names;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::listxattr(path.c_str(), list.data(), list.size());
    if (listed < 0 && errno == ERANGE) continue;  // more were added since it was measured
    if (listed < 0) return names;
    list.resize(static_cast<std::size_t>(listed));
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = list.find('\0', at);
      names.push_back(list.substr(at, end - at));
      at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
  }
}

// Copies one extended attribute of `path` to `fd`; the system's text when it cannot be.
std::optional<std::string> copy_attribute(const std::string& path, const std::string& name, int fd) {
  for (;;) {
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return linux::system_text(errno);
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (read < 0 && errno == ERANGE) continue;
    if (read < 0) return linux::system_text(errno);
    if (::fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(read), 0) != 0) {
      return linux::system_text(errno);
    }
    return std::nullopt;
  }
}

// A replacement keeps what the old file had: its owner and group (where this process may give
// them away, as root may), its permissions, its access control lists and its other extended
// attributes. What cannot be kept is said now, before the port is opened, while the user can
// still choose another path. A new file gets the usual 0666 narrowed by the umask (mkstemp alone
// would make it private). The owner goes first, as a change of owner clears set-user-ID bits;
// the access control list goes after the mode, which would otherwise overwrite its mask.
Status take_over_attributes(int fd, const State& state) {
  struct stat existing {};
  if (::stat(state.target.c_str(), &existing) == 0) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      struct stat made {};
      if (::fstat(fd, &made) != 0) return path_error(state.named, errno);
      // A group this user belongs to can still be kept when the owner cannot.
      const bool group_kept = made.st_gid == existing.st_gid || ::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
      if (made.st_uid != existing.st_uid || !group_kept) {
        VARNO_WARN(log::kActionsTarget,
                   "{}: the replaced file will not keep its {} (user {}, group {}): only its "
                   "owner's rights can give them; the new file is this user's",
                   state.named, group_kept ? "owner" : "owner and group",
                   existing.st_uid, existing.st_gid);
      }
    }
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return path_error(state.named, errno);
    for (const std::string& name : attribute_names(state.target)) {
      if (const auto failure = copy_attribute(state.target, name, fd)) {
        VARNO_WARN(log::kActionsTarget, "{}: the replaced file will not keep its attribute {}: {}",
                   state.named, name, *failure);
      }
    }
    return {};
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) return path_error(state.named, errno);
  return {};
}

Status open_replacement(State& state) {
  const std::string name = name_of(state.target);
  if (name.empty() || name == "." || name == "..") return path_error(state.named, EISDIR);
  // A long name is shortened in the temporary one, which must still fit the name limit.
  std::string temporary = folder_of(state.target) + "/." + name.substr(0, 100) + ".tmp-XXXXXX";
  Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.valid()) return path_error(state.named, errno);
  state.temporary = temporary;
  state.file = std::move(file);
  return take_over_attributes(state.file.get(), state);
}

// The room for the whole dump, taken in the temporary file before the port is opened: a full
// disk is found now, not after hours of reading. A filesystem that cannot reserve space says so,
// and the dump is then written as it comes.
Status reserve_space(State& state, std::uint64_t size) {
  if (size == 0) return {};
  if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return path_error(state.named, EFBIG);
  }
  const int code = ::posix_fallocate(state.file.get(), 0, static_cast<off_t>(size));
  if (code == 0) {
    state.reserved = size;
    return {};
  }
  if (code == EOPNOTSUPP || code == EINVAL) return {};
  return path_error(state.named, code);
}

// One of this process's own descriptors, written through as standard output is for -: never
// replaced. Only one the caller handed over counts: one the tool opened itself is refused, as is
// a standard one that was closed at start and then filled with a placeholder (standard input's
// takes writes). A descriptor that cannot take writes is refused as closed.
Status open_own_descriptor(State& state, int descriptor, const std::string& port) {
  if (const std::optional<std::string> refusal = linux_files::not_handed_over(descriptor)) {
    return path_error(state.named, *refusal);
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || linux::closed_at_start(descriptor)) {
    return path_error(state.named, linux::closed_at_start_text(descriptor));
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return path_error(state.named, errno);
  if (Status refused = linux_files::refuse_port(state.named, info, port); !refused) return refused;
  if (S_ISFIFO(info.st_mode)) {
    // A pipe is opened again, on a description of this process's own that does not block: the
    // caller's may be blocking, and shared with other processes that must not see it changed.
    // A reader that stops reading is then waited for, bounded, as for a FIFO named by path. A
    // pipe whose reader has gone already cannot be opened again so (ENXIO); its copy below then
    // meets that absence at the first write.
    Descriptor reopened(::open(fmt::format("/proc/self/fd/{}", descriptor).c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (reopened.valid()) {
      state.file = std::move(reopened);
      return {};
    }
  }
  Descriptor copy(::fcntl(descriptor, F_DUPFD_CLOEXEC, 3));
  if (!copy.valid()) return path_error(state.named, errno);
  state.file = std::move(copy);
  return {};
}

// A FIFO or a device, opened for writing in place. Non-blocking, so that a FIFO without a reader
// fails at once (ENXIO) instead of waiting for one with no bound, and so that every later write
// waits bounded.
Status open_write_through(State& state) {
  Descriptor file(::open(state.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!file.valid()) {
    if (errno == ENXIO) {
      // A Unix socket fails the same way, though no reader could ever help it.
      struct stat info {};
      if (::stat(state.target.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        return path_error(state.named, "a Unix socket, which cannot be opened as a file");
      }
      return path_error(state.named, "a FIFO that no process is reading");
    }
    return path_error(state.named, errno);
  }
  state.file = std::move(file);
  return {};
}

Status write_all(const State& state, std::span<const std::uint8_t> bytes) {
  // Held, so that a FIFO OUTPUT whose reader goes away ends the run with a report (status 1),
  // not silently with 141 as if standard output's reader had gone.
  const linux::SignalHeld held(SIGPIPE);
  while (!bytes.empty()) {
    const ssize_t written = ::write(state.file.get(), bytes.data(), bytes.size());
    if (written >= 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE && state.kind == OutputKind::OwnDescriptor) {
      // Written as standard output is for -: a reader that went away ends the run as it does
      // there, without a report.
      interruption::request(interruption::kOutputReaderGoneStatus);
    }
    if (errno != EAGAIN) return path_error(state.named, errno);
    if (auto ready = linux_files::wait_for_pipe(state.file.get(), POLLOUT, state.named, state.wait);
        !ready) {
      return ready;
    }
  }
  return {};
}

}  // namespace

Result<OutputFile> linux_files::open_output_within(const PipeWait& wait, const std::string& path,
                                                  const std::string& port, std::uint64_t reserve) {
  // /dev/stdout and its kin are this process's own descriptors, whatever they are open on: a
  // file that a shell opened for the commands around this one is written at its place, and
  // never replaced under them.
  if (const std::optional<int> descriptor = linux_files::own_descriptor(path)) {
    auto state = std::make_unique<State>(path, wait, OutputKind::OwnDescriptor);
    if (Status opened = open_own_descriptor(*state, *descriptor, port); !opened) {
      return forward_error(opened);
    }
    return OutputFile(std::move(state));
  }
  // What is there is asked of the system first, which also follows links that only it can.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISDIR(info.st_mode)) return path_error(path, EISDIR);
    // Checked before the open too: opening a serial line can already change its state.
    if (Status refused = linux_files::refuse_port(path, info, port); !refused) {
      return forward_error(refused);
    }
    auto state = std::make_unique<State>(path, wait, OutputKind::WriteThrough);
    state->target = path;
    if (Status opened = open_write_through(*state); !opened) return forward_error(opened);
    // And after it, for what was opened in the end, should the path have changed meanwhile.
    if (::fstat(state->file.get(), &info) != 0) return path_error(path, errno);
    if (Status refused = linux_files::refuse_port(path, info, port); !refused) {
      return forward_error(refused);
    }
    return OutputFile(std::move(state));
  }
  auto state = std::make_unique<State>(path, wait, OutputKind::Replace);
  // The file written is the one at the end of the path's links, which stay links; a dangling
  // link's target becomes a new file.
  std::expected<std::string, int> target = linux_files::walk_links(path);
  if (!target) return path_error(path, target.error());
  state->target = std::move(*target);
  if (Status replaceable = linux_files::check_replaceable(path, state->target); !replaceable) {
    return forward_error(replaceable);
  }
  if (Status opened = open_replacement(*state); !opened) return forward_error(opened);
  if (Status reserved = reserve_space(*state, reserve); !reserved) return forward_error(reserved);
  return OutputFile(std::move(state));
}

Result<OutputFile> OutputFile::open(const std::string& path, const std::string& port,
                                    std::uint64_t reserve) {
  return linux_files::open_output_within(PipeWait{}, path, port, reserve);
}

Result<std::optional<OutputFile>> OutputFile::standard_output(const std::string& port) {
  auto state = std::make_unique<State>("-", PipeWait{}, OutputKind::OwnDescriptor);
  if (Status opened = open_own_descriptor(*state, STDOUT_FILENO, port); !opened) {
    return forward_error(opened);
  }
  return OutputFile(std::move(state));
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
    if (state.file.close() != 0) return path_error(state.named, errno);
    return {};
  }
  // Room reserved beyond what came (a dump cut short) is no part of the file.
  if (state.reserved > bytes.size() && ::ftruncate(state.file.get(), static_cast<off_t>(bytes.size())) != 0) {
    return path_error(state.named, errno);
  }
  if (::fsync(state.file.get()) != 0) return path_error(state.named, errno);
  if (state.file.close() != 0) return path_error(state.named, errno);
  if (::rename(state.temporary.c_str(), state.target.c_str()) != 0) {
    return path_error(state.named, errno);
  }
  state.committed = true;

  // Make the rename itself durable; the new content is already in place, so this is best effort.
  Descriptor folder(::open(folder_of(state.target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) ::fsync(folder.get());
  return {};
}

}  // namespace varno_support
