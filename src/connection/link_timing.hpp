#pragma once
// How fast the link is: the time of one byte exchange (a byte and its answer), measured during
// the start-up recovery, and what that makes of a long operation.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varno_actions::connection {

using LinkClock = std::function<std::chrono::steady_clock::time_point()>;

// Slower than this per exchange, the wire is not what limits the link (115200 baud allows about
// 0.17 ms): something on the way holds the bytes back.
inline constexpr std::chrono::microseconds kSlowExchange{4000};
// Operations estimated to take at least this long are announced with their estimate; shorter
// ones print nothing more than they always did.
inline constexpr std::chrono::seconds kAnnouncedDuration{5};

// The middle of the measured times (the upper one of two for an even count): the few exchanges
// that the scheduler delayed do not move it. Zero for no times.
std::chrono::nanoseconds median_time(std::vector<std::chrono::nanoseconds> times);

// Byte exchanges of whole operations, from their frame sizes: every byte of a request and every
// byte of its reply is one exchange. Replies to erase, write and reset requests are a bare
// header; a read's reply carries the bytes asked for. A chunk size of 0 counts nothing.
std::uint64_t flash_exchanges(std::size_t image_size, std::size_t chunk_size);
std::uint64_t read_flash_exchanges(std::size_t length, std::size_t chunk_size);

// A duration as people read it: "0.4 s" below a second, then whole: "3 s", "3 min 20 s",
// "1 h 02 min".
std::string duration_text(std::chrono::nanoseconds duration);
// Milliseconds with three decimals: "0.045 ms", "16.020 ms".
std::string milliseconds_text(std::chrono::nanoseconds duration);

// When `exchanges` at `per_exchange` take kAnnouncedDuration or more, one info record saying so:
// "<what> takes about <duration>: <exchanges> byte exchanges at <time> each". Nothing for an
// unmeasured link.
void announce_estimate(std::string_view what, std::uint64_t exchanges,
                       std::optional<std::chrono::nanoseconds> per_exchange);

}  // namespace varno_actions::connection
