#include "support/linux/link_walk.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/linux/files.hpp"

namespace varno_support::linux_files {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path's links

// The text of the link `path`, measured at `size` bytes: read again into more room while it
// fills what it was given, as a link changed since it was measured would.
std::expected<std::string, int> read_link(const std::string& path, off_t size) {
  std::string link(static_cast<std::size_t>(size > 0 ? size : 255) + 1, '\0');
  for (;;) {
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(length) < link.size()) {
      link.resize(static_cast<std::size_t>(length));
      return link;
    }
    link.resize(link.size() * 2);
  }
}

}  // namespace

std::expected<std::string, int> walk_links(const std::string& path, const LinkWatch& watch) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    if (watch && watch(current) == AtPath::Stop) return current;
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno == ENOENT) return current;
      return std::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return current;
    if (hops == kMaxLinks) return std::unexpected(ELOOP);
    const std::expected<std::string, int> link = read_link(current, info.st_size);
    if (!link) return link;
    current = link->starts_with('/') ? *link : folder_of(current) + "/" + *link;
  }
}

}  // namespace varno_support::linux_files
