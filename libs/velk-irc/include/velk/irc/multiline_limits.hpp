#pragma once

// The server's limits for draft/multiline batches, from the capability value.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace velk::irc {

struct MultilineLimits {
  std::uint64_t max_bytes = 0;
  std::uint64_t max_lines = std::numeric_limits<std::uint64_t>::max();  // max: no limit

  bool operator==(const MultilineLimits&) const = default;
};

// "max-bytes=4096,max-lines=100"; none without a valid byte limit.
std::optional<MultilineLimits> parse_multiline_limits(std::string_view value);

}  // namespace velk::irc
