#pragma once
// The refusal of an image over its size limit, said as the caller of read_image wants it said.

#include <string>
#include <utility>

#include "support/file_io.hpp"

namespace varno_support {

// `what` says how the image at `path` is over the limit ("... larger than N bytes").
inline std::unexpected<Error> refuse_image_size(const TooLarge& too_large, const std::string& path,
                                                const std::string& what) {
  std::string refusal = path + ": " + what;
  if (!too_large) return std::unexpected(Error(std::move(refusal)));
  return std::unexpected(too_large(std::move(refusal)));
}

}  // namespace varno_support
