#pragma once
// The sentences the file code of every system says about a path in the same words, after the
// path itself ("{path}: {text}").

#include <cstdint>
#include <string>

namespace varno_support {

// An image that is neither: a device, a folder, a socket.
inline constexpr const char* kNotFileOrPipeText = "not a regular file or a pipe";

// A regular file whose size is over the limit, refused unread.
std::string larger_than_text(std::uint64_t size, std::uint64_t max_bytes);

// A pipe that delivered more than the limit: its full length is not known.
std::string pipe_larger_than_text(std::uint64_t max_bytes);

// A file that is the serial port `port` under another name.
std::string same_device_as_port_text(const std::string& port);

}  // namespace varno_support
