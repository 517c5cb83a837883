#pragma once
// Standard error as the log writes to it: each text whole, and never a wait without bound. A
// pager that is not scrolled, or a terminal stopped with Ctrl+S, takes nothing for as long as it
// likes; the run must neither hold the port for it nor miss a stop meanwhile.

#include <chrono>
#include <memory>
#include <string_view>

namespace varno_support {

// How long standard error may take no byte of a text before it is given up: as long as a pipe
// named as OUTPUT may.
inline constexpr std::chrono::milliseconds kStandardErrorPatience = std::chrono::seconds(30);

namespace detail {
// What a writer keeps, defined by each system's own code.
struct StandardErrorState;
}  // namespace detail

class StandardErrorWriter {
 public:
  StandardErrorWriter();
  StandardErrorWriter(StandardErrorWriter&&) noexcept;
  StandardErrorWriter& operator=(StandardErrorWriter&&) noexcept;
  StandardErrorWriter(const StandardErrorWriter&) = delete;
  StandardErrorWriter& operator=(const StandardErrorWriter&) = delete;
  ~StandardErrorWriter();

  // Writes all of `text` to standard error; false when it cannot be written: closed, its reader
  // went away, no byte of it moved for `patience`, or it would have to wait once a stop is
  // requested (a stop also ends a wait under way). A reader that went away never ends the
  // process here. On Windows the patience and a stop bound the whole text's write, which the
  // system makes in one piece; after a stop a text still goes out where there is room.
  bool write_whole(std::string_view text, std::chrono::milliseconds patience = kStandardErrorPatience);

 private:
  std::unique_ptr<detail::StandardErrorState> state_;
};

}  // namespace varno_support
