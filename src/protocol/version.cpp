#include "protocol/version.hpp"

#include <fmt/format.h>

#include "protocol/message.hpp"
#include "support/narrowing.hpp"

namespace varno_protocol {

using varno_support::fail;

namespace {
// Where an update image keeps its own version: a 16-bit major, then minor and patch.
constexpr std::size_t kImageMajorLow = 20;
constexpr std::size_t kImageMajorHigh = 21;
constexpr std::size_t kImageMinor = 22;
constexpr std::size_t kImagePatch = 23;
constexpr std::size_t kImageVersionEnd = 24;
}  // namespace

std::string Version::to_string() const { return fmt::format("{}.{}.{}", major, minor, patch); }

varno_support::Result<Version> Version::from_message(const Message& message) {
  // The kind is checked first: a reply of another kind says nothing about its payload.
  if (message.kind() != Kinds::GetFirmwareVersion) {
    return fail("Message is wrong type for firmware version");
  }
  const auto& payload = message.payload();
  if (payload.size() < 3) return fail("Message does not contain a full version structure");
  return Version{payload[0], payload[1], payload[2]};
}

varno_support::Result<Version> Version::from_image(std::span<const std::uint8_t> image) {
  if (image.size() < kImageVersionEnd) return fail("Cannot read version from incomplete image");
  // The image stores major as 16 bits; a value above 255 cannot be a version of ours.
  if (image[kImageMajorHigh] != 0) return fail(varno_support::kNarrowingText);
  return Version{image[kImageMajorLow], image[kImageMinor], image[kImagePatch]};
}

}  // namespace varno_protocol
