#include <cstdio>

#include "support/standard_error_write.hpp"

namespace varno_support {

namespace detail {
struct StandardErrorState {};
}  // namespace detail

StandardErrorWriter::StandardErrorWriter() : state_(std::make_unique<detail::StandardErrorState>()) {}
StandardErrorWriter::StandardErrorWriter(StandardErrorWriter&&) noexcept = default;
StandardErrorWriter& StandardErrorWriter::operator=(StandardErrorWriter&&) noexcept = default;
StandardErrorWriter::~StandardErrorWriter() = default;

bool StandardErrorWriter::write_whole(std::string_view text, std::chrono::milliseconds) {
  // Flushed per text: the C runtime buffers standard error when it is not a console, and a
  // record held back is lost to whoever watches a running flash or kills one.
  const bool written = std::fwrite(text.data(), 1, text.size(), stderr) == text.size();
  return std::fflush(stderr) == 0 && written;
}

}  // namespace varno_support
