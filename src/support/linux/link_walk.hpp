#pragma once
// Following a path's symbolic links one at a time, as the kernel would, where the program must
// see each step: to name the file a replacement goes to, and to find the descriptor that a path
// such as /dev/stdout leads to.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace varno_support::linux_files {

// What a walk along symbolic links does at a path on its way.
enum class AtPath : std::uint8_t { Follow, Stop };
using LinkWatch = std::function<AtPath(const std::string& path)>;

// Follows the chain of symbolic links that starts at `path`, up to the kernel's own limit on a
// path's links; a relative link is taken from the folder the link is in. `watch`, when given, is
// asked at each path on the way (`path` itself first) before that path is looked at, and ends the
// walk there by saying Stop. Gives the path the walk ended at: where `watch` stopped it, the
// first one that is no link, or one that does not exist (so a dangling link gives the path it
// points to). Fails with the system's error code: ELOOP past the limit.
std::expected<std::string, int> walk_links(const std::string& path, const LinkWatch& watch = {});

}  // namespace varno_support::linux_files
