/*
 * Turns the value of a capability, a comma-separated list of key=value items, into limits, and
 * gives none when max-bytes is absent or unreadable.
 */
#include "velk/irc/multiline_limits.hpp"

namespace velk::irc {
namespace {

// Unsigned decimal with an optional leading "+"; none on anything else or
// overflow.
std::optional<std::uint64_t> parse_count(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = std::uint64_t(c - '0');
    // Tested before multiplying: n * 10 + d fits exactly when n is at most (max - d) / 10, so the
    // next line can't wrap.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

std::optional<MultilineLimits> parse_multiline_limits(std::string_view value) {
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint64_t> lines;
  while (true) {
    std::size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    std::size_t eq = item.find('=');
    if (eq != item.npos) {
      std::string_view key = item.substr(0, eq);
      std::optional<std::uint64_t> n = parse_count(item.substr(eq + 1));
      if (key == "max-bytes") {
        // Stored even when unreadable, so the last max-bytes decides: "max-bytes=5,max-bytes=x"
        // ends in none. An unreadable max-lines gives up at once instead.
        bytes = n;
      } else if (key == "max-lines") {
        if (!n) return std::nullopt;
        lines = n;
      }
    }
    if (comma == value.npos) break;
    value.remove_prefix(comma + 1);
  }
  if (!bytes) return std::nullopt;
  MultilineLimits limits{.max_bytes = *bytes};
  if (lines) limits.max_lines = *lines;
  return limits;
}

}  // namespace velk::irc
