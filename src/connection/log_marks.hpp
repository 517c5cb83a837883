#pragma once
// The starts of DEBUG records that tests and the driver checks wait for, to act at a known moment
// of a run (a stop, a kill, an unplug): their words are an interface, kept here and nowhere else.
// scripts/test-drivers reads them from this file for the guest, one a line as written below.

#include <string_view>

namespace varno_actions::connection {

// Before each write request of a flash: "Writing chunk {index}/{count} ({bytes} bytes)".
inline constexpr std::string_view kWritingChunkMark = "Writing chunk";

// When a stop came in the middle of a request frame and the frame is completed so that the MCU
// refuses it, before the first byte of that is awaited: "Completing the request cut short ...".
inline constexpr std::string_view kCompletingCutRequestMark = "Completing the request cut short";

// Before the payload of a reply is read: "Reading response payload ({bytes} bytes)".
inline constexpr std::string_view kReadingPayloadMark = "Reading response payload";

}  // namespace varno_actions::connection
